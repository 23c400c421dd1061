// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/PeakNormaliser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace phonara {

namespace {

// y may be x.
void scale(const double* x, double* y, std::size_t length) {
    double peak = 0.0;  // NaN never becomes the peak
    for (std::size_t t = 0; t < length; ++t)
        if (std::fabs(x[t]) > peak) peak = std::fabs(x[t]);
    if (peak == 0.0) {
        std::fill(y, y + length, 0.0);
        return;
    }
    const double factor = (1.0 / peak) * PeakNormaliser::kPeak;
    for (std::size_t t = 0; t < length; ++t) y[t] = x[t] * factor;
}

}  // namespace

Signal PeakNormaliser::process(const Signal& x) const {
    Signal y(x.length(), x.rate());
    scale(x.data(), y.data(), x.length());
    return y;
}

void PeakNormaliser::processInPlace(Signal& x) const { scale(x.data(), x.data(), x.length()); }

}  // namespace phonara
