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
    const double reciprocal = 1.0 / peak;
    if (std::isfinite(reciprocal)) {
        const double factor = reciprocal * PeakNormaliser::kPeak;
        for (std::size_t t = 0; t < length; ++t) y[t] = x[t] * factor;
        return;
    }
    // A peak below about 5.6e-309 (subnormal) has no finite reciprocal: first
    // an exact power of two brings the peak into [1, 2), then the usual
    // factor. The loudest samples are set to the target itself, which the
    // second rounding could miss by an ulp.
    int exponent = 0;
    std::frexp(peak, &exponent);
    const int shift = 1 - exponent;
    const double scaledPeak = std::ldexp(peak, shift);
    const double factor = (1.0 / scaledPeak) * PeakNormaliser::kPeak;
    for (std::size_t t = 0; t < length; ++t) {
        const double magnitude = std::fabs(x[t]);
        y[t] = magnitude == peak ? std::copysign(PeakNormaliser::kPeak, x[t]) : std::ldexp(x[t], shift) * factor;
    }
}

}  // namespace

Signal PeakNormaliser::process(const Signal& x) const {
    Signal y(x.length(), x.rate());
    scale(x.data(), y.data(), x.length());
    return y;
}

void PeakNormaliser::processInPlace(Signal& x) const { scale(x.data(), x.data(), x.length()); }

}  // namespace phonara
