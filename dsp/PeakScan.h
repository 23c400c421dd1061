// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Vectorised scans over an envelope block for the block-wise simulation: the
// strict local maxima (the pulse carriers' places) and whether every value
// is finite. Both are a plain comparison per sample, cheap enough to be
// bound by how fast the block streams through.

#include <cstddef>
#include <cstdint>

namespace phonara::detail {

// Writes every i in [from, to) for which v[i - 1] > v[i - 2] and
// v[i - 1] > v[i] to out (increasing), and returns how many. Needs
// 2 <= from; out must hold (to - from + 1) / 2 entries (maxima are never
// adjacent).
std::size_t findMaxima(const double* v, std::size_t from, std::size_t to, std::uint32_t* out);

// Whether v[0 .. n-1] are all finite (no infinity, no NaN).
bool allFinite(const double* v, std::size_t n);

}  // namespace phonara::detail
