#include "dsp/PeakNormaliser.h"

#include <cmath>

namespace phonara {

Signal PeakNormaliser::process(const Signal& x) const {
    const std::uint32_t length = x.length();
    double peak = 0.0;
    for (std::uint32_t t = 0; t < length; ++t)
        if (std::fabs(x[t]) > peak) peak = std::fabs(x[t]);
    Signal y(length, x.rate());
    if (peak != 0.0) {
        const double factor = (1.0 / peak) * kPeak;
        for (std::uint32_t t = 0; t < length; ++t) y[t] = x[t] * factor;
    }
    return y;
}

}  // namespace phonara
