#include "dsp/PulseCarrier.h"

#include <algorithm>

namespace phonara {

Signal PulseCarrier::process() const {
    Signal r(envelope_.length(), envelope_.rate());
    fill(envelope_, r.data());
    return r;
}

void PulseCarrier::fill(const Signal& x, double* r) {
    const std::uint32_t length = x.length();
    std::fill(r, r + length, 0.0);
    if (length <= 2 * kReach) return;

    const std::uint32_t first = kReach;
    const std::uint32_t last = length - kReach - 1;
    for (std::uint32_t t = first; t <= last; ++t)
        if (x[t] > x[t - 1] && x[t] > x[t + 1]) r[t] = 1.0;

    // Dividing a mark leaves it non-zero, so the count around every mark is
    // the number of marks within reach: a sliding count over 501 positions.
    std::uint32_t count = 0;
    for (std::uint32_t u = first - kReach; u <= first + kReach; ++u) count += r[u] != 0.0;
    for (std::uint32_t t = first;; ++t) {
        if (r[t] != 0.0) r[t] = r[t] / static_cast<double>(count);
        if (t == last) break;
        count += r[t + kReach + 1] != 0.0;
        count -= r[t - kReach] != 0.0;
    }
}

}  // namespace phonara
