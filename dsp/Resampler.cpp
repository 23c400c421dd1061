// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Resampler.h"

#include "dsp/ButterworthLowPass.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace phonara {

namespace {
// Keeps the low-pass cutoff below both rates' Nyquist frequencies.
constexpr double kAntiAliasFraction = 0.45;

std::uint32_t checkedLength(double length) {
    if (!(length <= static_cast<double>(std::numeric_limits<std::uint32_t>::max())))
        throw std::bad_array_new_length();
    return static_cast<std::uint32_t>(length);
}
}  // namespace

Signal Resampler::process(const Signal& x) const { return x; }

Signal Resampler::toRate(const Signal& x, std::uint32_t target) const {
    const std::uint32_t rate = x.rate();
    // A Signal without a rate (or a zero target) has no meaningful
    // conversion: it is returned unchanged.
    if (target == rate || rate == 0 || target == 0) return process(x);
    if (x.length() == 0) return Signal(0, target);
    const double r = static_cast<double>(rate);
    const double n = static_cast<double>(x.length());
    if (target > rate) {
        const double factor = std::ceil(static_cast<double>(target) / r);
        const std::uint32_t k = checkedLength(factor);
        const std::uint32_t held = checkedLength(factor * n);
        Signal h(held, checkedLength(factor * r));
        for (std::uint32_t t = 0; t < x.length(); ++t)
            for (std::uint32_t c = 0; c < k; ++c) h[static_cast<std::size_t>(t) * k + c] = x[t];
        Signal a = ButterworthLowPass(2, h.rate(), kAntiAliasFraction * r).process(h);
        h = Signal();
        const std::uint32_t m = checkedLength(std::ceil(static_cast<double>(target) / r * n));
        Signal b = interpolator_.toLength(a, m);
        a = Signal();
        return normaliser_.process(b);
    }
    Signal a =
        ButterworthLowPass(2, rate, kAntiAliasFraction * static_cast<double>(target)).process(x);
    const auto m = static_cast<std::uint32_t>(std::floor(static_cast<double>(target) / r * n));
    Signal b = interpolator_.toLength(a, m);
    a = Signal();
    return normaliser_.process(b);
}

}  // namespace phonara
