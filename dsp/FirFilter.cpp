// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/FirFilter.h"

#include "dsp/FirKernel.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace phonara {

namespace {
constexpr double kPi = std::numbers::pi;
constexpr std::size_t kCentreTap = 50;
constexpr std::size_t kTestLength = 1000;
}  // namespace

std::size_t FirFilter::tapCount(double width, std::uint32_t rate) {
    const double span = static_cast<double>(rate) * 1.53 / width;
    if (!(width > 0.0) || !(span >= 0.0)) return 0;
    std::size_t taps = span >= static_cast<double>(kTaps) ? kTaps : static_cast<std::size_t>(span);
    if (taps % 2 == 1) ++taps;
    return taps;
}

FirFilter::FirFilter(double width, double centre, std::uint32_t rate, Tone tone)
    : width_(width), centre_(centre), rate_(rate) {
    const std::size_t count = tapCount(width, rate);
    const double fs = static_cast<double>(rate);
    for (std::size_t i = 0; i < count; ++i) {
        const double di = static_cast<double>(i);
        const double window = 0.54 - 0.46 * std::cos(2.0 * kPi * di / static_cast<double>(count));
        const double phase = 2.0 * kPi * di * centre / fs;
        const double toneValue = tone == Tone::Sine ? std::sin(phase) : std::cos(phase);
        taps_[i + kCentreTap - count / 2] = window * toneValue;
    }
    normalise();
    findSupport();
}

void FirFilter::normalise() {
    const double fs = static_cast<double>(rate_);
    std::vector<double> x(kTestLength);
    for (std::size_t n = 0; n < kTestLength; ++n)
        x[n] = std::sin(2.0 * kPi * static_cast<double>(n) * centre_ / fs);
    double energy = 0.0;
    for (std::size_t n = kTaps; n < kTestLength; ++n) {
        double y = 0.0;
        for (std::size_t j = 0; j < kTaps; ++j) y += taps_[j] * x[n - j];
        energy += y * y;
    }
    const double amplitude =
        std::sqrt(energy / static_cast<double>(kTestLength - kTaps)) * std::sqrt(2.0);
    // A filter that passes nothing at its centre (no windowed tone) stays
    // silent instead of being scaled by an infinite factor.
    if (!(amplitude > 0.0) || !std::isfinite(amplitude)) {
        taps_.fill(0.0);
        return;
    }
    const double scale = 1.0 / amplitude;
    for (double& t : taps_) t = t * scale;
}

void FirFilter::findSupport() {
    first_ = 0;
    while (first_ < kTaps && taps_[first_] == 0.0) ++first_;
    end_ = kTaps;
    while (end_ > first_ && taps_[end_ - 1] == 0.0) --end_;
    if (first_ == end_) first_ = end_ = 0;
}

Signal FirFilter::process(const Signal& x) const {
    Signal y(x.length(), x.rate());
    const std::size_t length = x.length();
    if (length > kTaps && !silent())
        detail::firRange(taps_.data(), first_, end_, x.data(), kTaps, length - kTaps,
                         y.data() + kTaps);
    return y;
}

}  // namespace phonara
