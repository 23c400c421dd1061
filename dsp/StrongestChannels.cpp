// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/StrongestChannels.h"
#include "dsp/CpuClones.h"

#include <algorithm>
#include <limits>

namespace phonara {

namespace {

// The helpers below pass 32-byte vectors; they are always inlined into each
// clone and never cross a call boundary, so the ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef double V4 __attribute__((vector_size(32)));
// Comparisons of V4 give all ones (-1) in each lane where they hold.
typedef std::int64_t M4 __attribute__((vector_size(32)));
// The same vectors at any element's address (GCC's way of an unaligned access).
typedef double V4Unaligned __attribute__((vector_size(32), aligned(8), may_alias));
typedef std::int64_t M4Unaligned __attribute__((vector_size(32), aligned(8), may_alias));

[[gnu::always_inline]] inline V4 load(const double* p) { return *reinterpret_cast<const V4Unaligned*>(p); }
[[gnu::always_inline]] inline void store(double* p, V4 v) { *reinterpret_cast<V4Unaligned*>(p) = v; }
[[gnu::always_inline]] inline void store(std::int64_t* p, M4 v) { *reinterpret_cast<M4Unaligned*>(p) = v; }
[[gnu::always_inline]] inline V4 splat(double t) { return V4{t, t, t, t}; }

// The lowest and highest values that never count, as the picks have always
// been bounded.
constexpr double kFloor = -1e30;
constexpr double kCeiling = 1e30;

// The counting values: v[k] where kFloor < v[k] < kCeiling, NaN elsewhere.
[[gnu::always_inline]] inline V4 counting(V4 x) {
    const V4 nan = splat(std::numeric_limits<double>::quiet_NaN());
    return ((x > splat(kFloor)) & (x < splat(kCeiling))) ? x : nan;
}

// Whether two of the counting values in `present` channels are equal, from
// their ranks: without ties the numbers of larger values are 0, 1, ...,
// present - 1, and a group of t equal values, all counting the same larger
// ones, takes t (t - 1) / 2 from that sum.
[[gnu::always_inline]] inline bool tied(M4 minusLarger, M4 minusPresent) {
    const std::int64_t sum = -(minusLarger[0] + minusLarger[1] + minusLarger[2] + minusLarger[3]);
    const std::int64_t present =
        -(minusPresent[0] + minusPresent[1] + minusPresent[2] + minusPresent[3]);
    return sum != present * (present - 1) / 2;
}

// larger[k] = minus the number of channels j with w[j] > w[k], for the
// channels of `blocks` vectors of four (B of them when B > 0, which keeps the
// counts in registers); returns whether two channels hold equal non-NaN
// values. NaN compares false with everything, so it neither counts nor is
// counted.
template <std::uint32_t B>
[[gnu::always_inline]] inline bool countLarger(const double* w, std::uint32_t m,
                                              std::uint32_t blocks, std::int64_t* larger) {
    M4 allLarger = M4{}, allPresent = M4{};
    if constexpr (B == 0) {
        for (std::uint32_t b = 0; b < blocks; ++b) {
            const V4 x = load(w + 4 * b);
            M4 greater = M4{};
            for (std::uint32_t j = 0; j < m; ++j) greater += splat(w[j]) > x;
            store(larger + 4 * b, greater);
            allLarger += greater;
            allPresent += x == x;
        }
    } else {
        // Unrolled, so that the counts stay in registers.
        V4 x[B];
        M4 greater[B];
#pragma GCC unroll 4
        for (std::uint32_t b = 0; b < B; ++b) {
            x[b] = load(w + 4 * b);
            greater[b] = M4{};
        }
        for (std::uint32_t j = 0; j < m; ++j) {
            const V4 s = splat(w[j]);
#pragma GCC unroll 4
            for (std::uint32_t b = 0; b < B; ++b) greater[b] += s > x[b];
        }
#pragma GCC unroll 4
        for (std::uint32_t b = 0; b < B; ++b) {
            store(larger + 4 * b, greater[b]);
            allLarger += greater[b];
            allPresent += x[b] == x[b];
        }
    }
    return tied(allLarger, allPresent);
}

// Picks at most nOn of channels 0 .. m - 1 (values v, padded with NaN to 4 x
// blocks, B of them when B > 0): marked[k] (4 x blocks entries) and order as
// StrongestChannels::order(), order[m] taking the unpicked channels; returns
// the number picked. distinct and larger are scratch of 4 x blocks entries;
// `index` holds 0, 1, 2, ... as doubles.
template <std::uint32_t B>
[[gnu::always_inline]] inline std::uint32_t pickFrom(const double* v, const double* index,
                                                     std::uint32_t m, std::uint32_t blocks,
                                                     std::uint32_t nOn, double* distinct,
                                                     std::int64_t* larger, char* marked,
                                                     std::uint32_t* order) {
    if constexpr (B > 0) blocks = B;
    for (std::uint32_t b = 0; b < blocks; ++b) store(distinct + 4 * b, counting(load(v + 4 * b)));
    // Without two equal values every counting value is the first of its
    // value, and one pass ranks them. Ties (silence, saturation) are rare;
    // they hide every channel but the first of each value, then rank again.
    if (countLarger<B>(distinct, m, blocks, larger)) {
        for (std::uint32_t b = 0; b < blocks; ++b) {
            const V4 x = load(distinct + 4 * b);
            const V4 lane = load(index + 4 * b);
            // Only channels below 4b + 3 can come before a lane of this block.
            const std::uint32_t before = std::min(m, 4 * b + 3);
            M4 seen = M4{};
            for (std::uint32_t j = 0; j < before; ++j)
                seen |= (splat(v[j]) == x) & (splat(index[j]) < lane);
            const V4 nan = splat(std::numeric_limits<double>::quiet_NaN());
            store(distinct + 4 * b, seen ? nan : x);
        }
        countLarger<B>(distinct, m, blocks, larger);
    }
    // Distinct values have distinct ranks 0, 1, 2, ..., so the picked
    // channels fill order[0 .. picked - 1].
    const std::int64_t limit = -static_cast<std::int64_t>(nOn);
    std::uint32_t picked = 0;
#pragma GCC unroll 4
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const V4 x = load(distinct + 4 * b);
        const M4 minusRank = *reinterpret_cast<const M4Unaligned*>(larger + 4 * b);
        const M4 chosen = (x == x) & (minusRank > M4{limit, limit, limit, limit});
#pragma GCC unroll 4
        for (std::uint32_t l = 0; l < 4; ++l) {
            const std::uint32_t k = 4 * b + l;
            const bool c = chosen[l] != 0;
            marked[k] = static_cast<char>(c);
            order[c ? static_cast<std::uint32_t>(-minusRank[l]) : m] = k;
            picked += c;
        }
    }
    return picked;
}

PHONARA_CPU_CLONES std::uint32_t pickChannels(
    const double* v, const double* index, std::uint32_t m, std::uint32_t blocks, std::uint32_t nOn,
    double* distinct, std::int64_t* larger, char* marked, std::uint32_t* order) {
    switch (blocks) {
        case 1: return pickFrom<1>(v, index, m, blocks, nOn, distinct, larger, marked, order);
        case 2: return pickFrom<2>(v, index, m, blocks, nOn, distinct, larger, marked, order);
        case 3: return pickFrom<3>(v, index, m, blocks, nOn, distinct, larger, marked, order);
        case 4: return pickFrom<4>(v, index, m, blocks, nOn, distinct, larger, marked, order);
        default: return pickFrom<0>(v, index, m, blocks, nOn, distinct, larger, marked, order);
    }
}

}  // namespace

StrongestChannels::StrongestChannels(std::uint32_t channels)
    : m_(channels),
      padded_((channels + 3) / 4 * 4),
      values_(padded_, std::numeric_limits<double>::quiet_NaN()),
      index_(padded_),
      distinct_(padded_),
      larger_(padded_),
      order_(static_cast<std::size_t>(channels) + 1),
      marked_(padded_) {
    for (std::uint32_t k = 0; k < padded_; ++k) index_[k] = static_cast<double>(k);
}

std::uint32_t StrongestChannels::pick(std::uint32_t nOn) {
    return pickChannels(values_.data(), index_.data(), m_, padded_ / 4, nOn, distinct_.data(),
                        larger_.data(), marked_.data(), order_.data());
}

}  // namespace phonara
