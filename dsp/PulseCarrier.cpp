#include "dsp/PulseCarrier.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace phonara {

Signal PulseCarrier::process() const {
    Signal r(envelope_.length(), envelope_.rate());
    std::vector<std::uint32_t> marks;
    fill(envelope_, r.data(), marks);
    return r;
}

std::size_t PulseCarrier::fill(const Signal& x, double* r, std::vector<std::uint32_t>& marks) {
    const std::uint32_t length = x.length();
    std::fill(r, r + length, 0.0);
    if (length <= 2 * kReach) return 0;

    const std::uint32_t first = kReach;
    const std::uint32_t last = length - kReach - 1;
    if (marks.size() < last - first + 1) marks.resize(last - first + 1);
    std::size_t found = 0;
    const double* v = x.data();
    for (std::uint32_t t = first; t <= last; ++t) {
        marks[found] = t;
        found += (v[t] > v[t - 1]) & (v[t] > v[t + 1]);
    }
    // Dividing a mark leaves it non-zero, so the count around every mark is
    // the number of marks within reach (501 positions), and every mark's
    // height is 1 / that count.
    std::size_t low = 0, high = 0;
    for (std::size_t i = 0; i < found; ++i) {
        const std::uint32_t t = marks[i];
        while (marks[low] < t - kReach) ++low;
        while (high < found && marks[high] <= t + kReach) ++high;
        r[t] = 1.0 / static_cast<double>(high - low);
    }
    return found;
}

}  // namespace phonara
