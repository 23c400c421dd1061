// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/PulseCarrier.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace phonara {

Signal PulseCarrier::process() const {
    Signal r(envelope_.length(), envelope_.rate());
    std::vector<std::uint32_t> positions;
    std::vector<double> heights;
    const std::size_t count = find(envelope_, positions, heights);
    for (std::size_t k = 0; k < count; ++k) r[positions[k]] = heights[k];
    return r;
}

std::size_t PulseCarrier::find(const Signal& x, std::vector<std::uint32_t>& positions,
                               std::vector<double>& heights) {
    const std::uint32_t length = x.length();
    if (length <= 2 * kReach) return 0;

    const std::uint32_t first = kReach;
    const std::uint32_t last = length - kReach - 1;
    if (positions.size() < last - first + 1) positions.resize(last - first + 1);
    std::size_t found = 0;
    const double* v = x.data();
    for (std::uint32_t t = first; t <= last; ++t) {
        positions[found] = t;
        found += (v[t] > v[t - 1]) & (v[t] > v[t + 1]);
    }
    // Dividing a mark leaves it non-zero, so the count around every mark is
    // the number of marks within reach (501 positions), and every mark's
    // height is 1 / that count.
    if (heights.size() < found) heights.resize(found);
    std::size_t low = 0, high = 0;
    for (std::size_t i = 0; i < found; ++i) {
        const std::uint32_t t = positions[i];
        while (positions[low] < t - kReach) ++low;
        while (high < found && positions[high] <= t + kReach) ++high;
        heights[i] = 1.0 / static_cast<double>(high - low);
    }
    return found;
}

}  // namespace phonara
