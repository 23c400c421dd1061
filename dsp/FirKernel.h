// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The inner loop shared by every 100-tap FIR of the engine.
//
// Each output sample is the sum of taps[j] * x[n - j] taken in increasing j,
// starting from +0.0, exactly as the plain loop does. The work is vectorised
// across output samples only (each lane keeps the tap order) and built with
// no fused multiply-add, so the doubles are those of the plain loop. Taps
// outside [first, end) must be zero: leaving them out adds nothing to a sum of
// finite values.

#include <cstddef>

namespace phonara::detail {

// y[i] = sum over j in [first, end) of taps[j] * x[n0 + i - j], i in [0, count).
// Needs n0 + 1 >= end so that no sample before x[0] is read.
void firRange(const double* taps, std::size_t first, std::size_t end, const double* x,
              std::size_t n0, std::size_t count, double* y);

// The magnitude of a quadrature pair: y[i] = sqrt(a * a + b * b) with a and
// b the sums above for the two tap sets over one input. sqrt is correctly
// rounded, four at a time as one at a time.
void firMagnitudeRange(const double* tapsA, const double* tapsB, std::size_t first, std::size_t end,
                       const double* x, std::size_t n0, std::size_t count, double* y);

// y[i] = sum over k in [0, m) of weights[k] * inputs[k][t0 + i], summed in
// increasing k from +0.0, for i in [0, count).
void mixRange(const double* const* inputs, const double* weights, std::size_t m, std::size_t t0,
              std::size_t count, double* y);

}  // namespace phonara::detail
