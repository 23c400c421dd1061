// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace phonara {

PeakLimiter::PeakLimiter(std::uint32_t rate, double ceiling, double release)
    : ceiling_(ceiling), recovery_(1.0 - std::exp(-1.0 / (release * rate))) {}

void PeakLimiter::process(double* samples, std::size_t count) {
    for (std::size_t t = 0; t < count; ++t) {
        gain_ += recovery_ * (1.0 - gain_);
        const double magnitude = std::fabs(samples[t]);
        // NaN never lowers the gain (the comparison is false); it stays NaN.
        if (magnitude * gain_ > ceiling_) gain_ = ceiling_ / magnitude;
        const double y = samples[t] * gain_;
        // x * (ceiling / x) can round one ulp above the ceiling.
        samples[t] = std::fabs(y) > ceiling_ ? std::copysign(ceiling_, y) : y;
    }
}

void PeakLimiter::processLinked(double* left, double* right, std::size_t count) {
    for (std::size_t t = 0; t < count; ++t) {
        gain_ += recovery_ * (1.0 - gain_);
        const double magnitude = std::max(std::fabs(left[t]), std::fabs(right[t]));
        if (magnitude * gain_ > ceiling_) gain_ = ceiling_ / magnitude;
        for (double* s : {left + t, right + t}) {
            const double y = *s * gain_;
            *s = std::fabs(y) > ceiling_ ? std::copysign(ceiling_, y) : y;
        }
    }
}

}  // namespace phonara
