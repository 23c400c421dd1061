// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/BandLayout.h"

#include <cmath>

namespace phonara {

BandLayout layOutBands(double lo, double hi, std::uint32_t count) {
    BandLayout bands;
    bands.low.resize(count);
    bands.high.resize(count);
    bands.centre.resize(count);
    bands.width.resize(count);
    const double logLo = std::log(lo);
    const double step = (std::log(hi) - logLo) / static_cast<double>(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        bands.low[i] = std::exp(logLo + static_cast<double>(i) * step);
        bands.high[i] = std::exp(logLo + static_cast<double>(i + 1) * step);
        bands.width[i] = bands.high[i] - bands.low[i];
        bands.centre[i] = (bands.high[i] + bands.low[i]) * 0.5;
    }
    return bands;
}

}  // namespace phonara
