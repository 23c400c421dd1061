// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/RectifierDetector.h"

#include <cmath>
#include <utility>

namespace phonara {

RectifierDetector::RectifierDetector(double low, double high, std::uint32_t rate)
    : RectifierDetector(low, high, rate, makeSmoother(rate)) {}

RectifierDetector::RectifierDetector(double low, double high, std::uint32_t rate,
                                     std::shared_ptr<const ButterworthLowPass> smoother)
    : bandPass_(3, rate, low, high), smoother_(std::move(smoother)) {
    if (!smoother_) smoother_ = makeSmoother(rate);
}

std::shared_ptr<const ButterworthLowPass> RectifierDetector::makeSmoother(std::uint32_t rate) {
    return std::make_shared<const ButterworthLowPass>(2, rate, kSmoothingCutoff);
}

Signal RectifierDetector::process(const Signal& x) const {
    Signal y = bandPass_.process(x);
    for (std::uint32_t n = 0; n < y.length(); ++n) y[n] = std::fabs(y[n]);
    smoother_->processInPlace(y);
    return y;
}

}  // namespace phonara
