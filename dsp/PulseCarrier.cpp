#include "dsp/PulseCarrier.h"

#include <vector>

namespace phonara {

Signal PulseCarrier::process() const {
    const Signal& x = envelope_;
    const std::uint32_t length = x.length();
    Signal r(length, x.rate());
    if (length <= 2 * kReach) return r;

    const std::uint32_t first = kReach;
    const std::uint32_t last = length - kReach - 1;
    // marksUpTo[t] = number of marks at positions below t.
    std::vector<std::uint32_t> marksUpTo(length + 1, 0);
    for (std::uint32_t t = 0; t < length; ++t) {
        const bool mark = t >= first && t <= last && x[t] > x[t - 1] && x[t] > x[t + 1];
        marksUpTo[t + 1] = marksUpTo[t] + (mark ? 1 : 0);
    }
    // Dividing a mark leaves it non-zero, so the count around every mark is
    // simply the number of marks within reach.
    for (std::uint32_t t = first; t <= last; ++t) {
        if (marksUpTo[t + 1] == marksUpTo[t]) continue;
        const std::uint32_t count = marksUpTo[t + kReach + 1] - marksUpTo[t - kReach];
        r[t] = 1.0 / static_cast<double>(count);
    }
    return r;
}

}  // namespace phonara
