#pragma once
// The n-of-m pick of one stimulation frame, shared by the whole-signal and the
// block-wise analysis so that both select exactly alike.
//
// Each pick takes the largest value strictly below the last pick, the lowest
// channel winning a tie; so equal values are picked at most once and ties
// shrink the selection. Values at or below -1e30 never count.

#include <cstdint>

namespace phonara {

// Picks at most `nOn` of the `m` channels whose values at the frame are
// valueOf(0) .. valueOf(m - 1). Sets marked[k] to 1 for each picked channel
// (`marked` holds m entries, all 0 on entry) and calls onPick(channel, value)
// for each pick, largest first. Returns the number of picks.
template <class ValueOf, class OnPick>
std::uint32_t pickStrongest(std::uint32_t m, std::uint32_t nOn, ValueOf valueOf, char* marked, OnPick onPick) {
    constexpr double kFloor = -1e30;
    constexpr double kCeiling = 1e30;
    double ceiling = kCeiling;
    std::uint32_t picked = 0;
    for (; picked < nOn; ++picked) {
        double best = kFloor;
        std::uint32_t found = m;
        for (std::uint32_t k = 0; k < m; ++k) {
            const double v = valueOf(k);
            if (v > best && v < ceiling) {
                best = v;
                found = k;
            }
        }
        if (found == m) break;
        marked[found] = 1;
        ceiling = best;
        onPick(found, best);
    }
    return picked;
}

}  // namespace phonara
