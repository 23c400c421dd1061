// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/PeakScan.h"
#include "dsp/CpuClones.h"

#include <cstring>

namespace phonara::detail {

namespace {

// The vectors never cross a function boundary by value (the helper takes a
// reference and is always inlined into each clone), so the default clone
// keeps the SSE2 ABI under every compiler. Unaligned loads go through memcpy,
// which both GCC and clang turn into single vector moves.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef double V4 __attribute__((vector_size(32)));
typedef long long M4 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void load(V4& v, const double* p) { std::memcpy(&v, p, sizeof v); }

}  // namespace

PHONARA_CPU_CLONES std::size_t findMaxima(const double* v, std::size_t from, std::size_t to,
                                          std::uint32_t* out) {
    std::size_t found = 0;
    std::size_t i = from;
    // Four candidates at a time; maxima are rare, so a group with none costs
    // two comparisons and one test.
    for (; i + 4 <= to; i += 4) {
        V4 before, centre, after;
        load(before, v + i - 2);
        load(centre, v + i - 1);
        load(after, v + i);
        const M4 peak = (centre > before) & (centre > after);
        if ((peak[0] | peak[1] | peak[2] | peak[3]) == 0) continue;
        for (std::size_t lane = 0; lane < 4; ++lane)
            if (peak[lane] != 0) out[found++] = static_cast<std::uint32_t>(i + lane);
    }
    for (; i < to; ++i)
        if (v[i - 1] > v[i - 2] && v[i - 1] > v[i]) out[found++] = static_cast<std::uint32_t>(i);
    return found;
}

PHONARA_CPU_CLONES bool allFinite(const double* v, std::size_t n) {
    // x x 0 is 0 for a finite x and NaN for an infinity or a NaN.
    V4 sum = {0.0, 0.0, 0.0, 0.0};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        V4 x;
        load(x, v + i);
        sum += x * 0.0;
    }
    double rest = 0.0;
    for (; i < n; ++i) rest += v[i] * 0.0;
    return sum[0] + sum[1] + sum[2] + sum[3] + rest == 0.0;
}

}  // namespace phonara::detail
