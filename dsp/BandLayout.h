// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Contiguous frequency bands of equal width on a logarithmic axis, shared by
// the analysis and synthesis stages. Channel 0 is the lowest band.

#include <cstdint>
#include <vector>

namespace phonara {

struct BandLayout {
    std::vector<double> low;     // lower edge, Hz
    std::vector<double> high;    // upper edge, Hz
    std::vector<double> centre;  // arithmetic mean of the edges, Hz
    std::vector<double> width;   // high - low, Hz

    std::uint32_t count() const { return static_cast<std::uint32_t>(low.size()); }
};

// `count` bands from `lo` to `hi` Hz (both > 0). With lo >= hi the widths are
// zero or negative; the filters built on such bands pass nothing.
BandLayout layOutBands(double lo, double hi, std::uint32_t count);

}  // namespace phonara
