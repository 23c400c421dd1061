#include "dsp/Interpolator.h"

#include <cmath>

namespace phonara {

Signal Interpolator::process(const Signal& x) const { return x; }

Signal Interpolator::toLength(const Signal& x, std::uint32_t length) const {
    const std::uint32_t n = x.length();
    if (length == n) return process(x);
    if (n == 0) return Signal(length, x.rate());  // nothing to stretch: silence
    const double ratio = static_cast<double>(length) / static_cast<double>(n);
    const auto rate =
        static_cast<std::uint32_t>(std::lround(ratio * static_cast<double>(x.rate())));
    Signal y(length, rate);
    if (length == 0) return y;
    y[0] = x[0];
    y[length - 1] = x[n - 1];
    const double step = static_cast<double>(n) / static_cast<double>(length);
    for (std::uint32_t i = 1; i + 1 < length; ++i) {
        const double position = step * static_cast<double>(i);
        // e stays inside 1 .. n-1 also when asked to stretch (length > n),
        // which the resampler never does.
        double e = std::ceil(position);
        if (e > static_cast<double>(n - 1)) e = static_cast<double>(n - 1);
        if (e < 1.0) e = n > 1 ? 1.0 : 0.0;
        const auto k = static_cast<std::uint32_t>(e);
        const std::uint32_t before = k > 0 ? k - 1 : 0;
        y[i] = x[k] + (x[before] - x[k]) * (e - position);
    }
    return y;
}

}  // namespace phonara
