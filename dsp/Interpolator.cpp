// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Interpolator.h"

#include <cmath>

namespace phonara {

Signal Interpolator::process(const Signal& x) const { return x; }

Signal Interpolator::toLength(const Signal& x, std::uint32_t length) const {
    const std::uint32_t n = x.length();
    if (length == n) return process(x);
    if (n == 0) return Signal(length, x.rate());  // nothing to stretch: silence
    const double ratio = static_cast<double>(length) / static_cast<double>(n);
    const double newRate = std::round(ratio * static_cast<double>(x.rate()));
    const auto rate = newRate < 4294967295.0 ? static_cast<std::uint32_t>(newRate) : 4294967295u;
    Signal y(length, rate);
    if (length == 0) return y;
    y[0] = x[0];
    y[length - 1] = x[n - 1];
    const double step = static_cast<double>(n) / static_cast<double>(length);
    for (std::uint32_t i = 1; i + 1 < length; ++i) {
        const double position = step * static_cast<double>(i);
        // Only a stretch (length > n, never asked by the resampler) reaches
        // past the last sample; it holds the last sample there.
        if (position >= static_cast<double>(n - 1)) {
            y[i] = x[n - 1];
            continue;
        }
        const double e = std::ceil(position);
        const auto k = static_cast<std::uint32_t>(e);
        y[i] = x[k] + (x[k - 1] - x[k]) * (e - position);
    }
    return y;
}

}  // namespace phonara
