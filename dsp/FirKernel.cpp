// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/FirKernel.h"
#include "dsp/CpuClones.h"

#include <cmath>
#include <cstring>


namespace phonara::detail {

namespace {

// The vectors never cross a function boundary by value (the helpers take
// references and are always inlined into each clone), so the default clone
// keeps the SSE2 ABI under every compiler. Unaligned loads and stores go
// through memcpy, which both GCC and clang turn into single vector moves; an
// under-aligned vector typedef is not honoured alike through references.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef double V4 __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void load(V4& v, const double* p) { std::memcpy(&v, p, sizeof v); }

[[gnu::always_inline]] inline void store(double* p, const V4& v) { std::memcpy(p, &v, sizeof v); }

// sum += t x p[0..3], each lane on its own.
[[gnu::always_inline]] inline void addScaled(V4& sum, double t, const double* p) {
    V4 v;
    load(v, p);
    sum += t * v;
}

// Lane by lane; this file is built without errno for sqrt, so it becomes one
// vector square root (the same correctly rounded values).
[[gnu::always_inline]] inline void storeRoot(double* p, const V4& v) {
    V4 r;
    for (int lane = 0; lane < 4; ++lane) r[lane] = std::sqrt(v[lane]);
    store(p, r);
}

}  // namespace

PHONARA_CPU_CLONES void firRange(
    const double* taps, std::size_t first, std::size_t end, const double* x, std::size_t n0,
    std::size_t count, double* y) {
    const double* base = x + n0;
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        V4 a0 = {}, a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t j = first; j < end; ++j) {
            const double t = taps[j];
            const double* p = base - j + i;
            addScaled(a0, t, p);
            addScaled(a1, t, p + 4);
            addScaled(a2, t, p + 8);
            addScaled(a3, t, p + 12);
        }
        store(y + i, a0);
        store(y + i + 4, a1);
        store(y + i + 8, a2);
        store(y + i + 12, a3);
    }
    for (; i < count; ++i) {
        double acc = 0.0;
        for (std::size_t j = first; j < end; ++j) acc += taps[j] * (base - j)[i];
        y[i] = acc;
    }
}

PHONARA_CPU_CLONES void firMagnitudeRange(
    const double* tapsA, const double* tapsB, std::size_t first, std::size_t end, const double* x,
    std::size_t n0, std::size_t count, double* y) {
    const double* base = x + n0;
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        V4 a0 = {}, a1 = a0, a2 = a0, a3 = a0;
        V4 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        for (std::size_t j = first; j < end; ++j) {
            const double ta = tapsA[j];
            const double tb = tapsB[j];
            const double* p = base - j + i;
            V4 x0, x1, x2, x3;
            load(x0, p);
            load(x1, p + 4);
            load(x2, p + 8);
            load(x3, p + 12);
            a0 += ta * x0;
            a1 += ta * x1;
            a2 += ta * x2;
            a3 += ta * x3;
            b0 += tb * x0;
            b1 += tb * x1;
            b2 += tb * x2;
            b3 += tb * x3;
        }
        storeRoot(y + i, a0 * a0 + b0 * b0);
        storeRoot(y + i + 4, a1 * a1 + b1 * b1);
        storeRoot(y + i + 8, a2 * a2 + b2 * b2);
        storeRoot(y + i + 12, a3 * a3 + b3 * b3);
    }
    for (; i < count; ++i) {
        double a = 0.0, b = 0.0;
        for (std::size_t j = first; j < end; ++j) {
            a += tapsA[j] * (base - j)[i];
            b += tapsB[j] * (base - j)[i];
        }
        y[i] = std::sqrt(a * a + b * b);
    }
}

PHONARA_CPU_CLONES void mixRange(const double* const* inputs, const double* weights, std::size_t m,
                                 std::size_t t0, std::size_t count, double* y) {
    std::size_t i = 0;
    // Four independent sums in flight hide the latency of the additions;
    // each output's own sum still runs over k in order.
    for (; i + 16 <= count; i += 16) {
        V4 a0 = {}, a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t k = 0; k < m; ++k) {
            const double w = weights[k];
            const double* x = inputs[k] + t0 + i;
            addScaled(a0, w, x);
            addScaled(a1, w, x + 4);
            addScaled(a2, w, x + 8);
            addScaled(a3, w, x + 12);
        }
        store(y + i, a0);
        store(y + i + 4, a1);
        store(y + i + 8, a2);
        store(y + i + 12, a3);
    }
    for (; i + 8 <= count; i += 8) {
        V4 a0 = {}, a1 = a0;
        for (std::size_t k = 0; k < m; ++k) {
            const double w = weights[k];
            const double* x = inputs[k] + t0 + i;
            addScaled(a0, w, x);
            addScaled(a1, w, x + 4);
        }
        store(y + i, a0);
        store(y + i + 4, a1);
    }
    for (; i < count; ++i) {
        double acc = 0.0;
        for (std::size_t k = 0; k < m; ++k) acc += weights[k] * inputs[k][t0 + i];
        y[i] = acc;
    }
}

}  // namespace phonara::detail
