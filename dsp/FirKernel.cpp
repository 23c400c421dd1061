#include "dsp/FirKernel.h"

#include <cmath>


namespace phonara::detail {

namespace {

// The helpers below pass 32-byte vectors; they are always inlined into each
// clone (also without optimisation) and never cross a call boundary, so the
// ABI note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef double V4 __attribute__((vector_size(32)));
// The same vector at any double's address (GCC's way of an unaligned access).
typedef double V4Unaligned __attribute__((vector_size(32), aligned(8), may_alias));

[[gnu::always_inline]] inline V4 load(const double* p) { return *reinterpret_cast<const V4Unaligned*>(p); }

[[gnu::always_inline]] inline void store(double* p, V4 v) { *reinterpret_cast<V4Unaligned*>(p) = v; }

[[gnu::always_inline]] inline V4 splat(double t) { return V4{t, t, t, t}; }

// Lane by lane; this file is built without errno for sqrt, so it becomes one
// vector square root (the same correctly rounded values).
[[gnu::always_inline]] inline V4 root(V4 v) {
    V4 r;
    for (int lane = 0; lane < 4; ++lane) r[lane] = std::sqrt(v[lane]);
    return r;
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void firRange(
    const double* taps, std::size_t first, std::size_t end, const double* x, std::size_t n0,
    std::size_t count, double* y) {
    const double* base = x + n0;
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        V4 a0 = splat(0.0), a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t j = first; j < end; ++j) {
            const V4 t = splat(taps[j]);
            const double* p = base - j + i;
            a0 += t * load(p);
            a1 += t * load(p + 4);
            a2 += t * load(p + 8);
            a3 += t * load(p + 12);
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

__attribute__((target_clones("avx2", "default"))) void firMagnitudeRange(
    const double* tapsA, const double* tapsB, std::size_t first, std::size_t end, const double* x,
    std::size_t n0, std::size_t count, double* y) {
    const double* base = x + n0;
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        V4 a0 = splat(0.0), a1 = a0, a2 = a0, a3 = a0;
        V4 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        for (std::size_t j = first; j < end; ++j) {
            const V4 ta = splat(tapsA[j]);
            const V4 tb = splat(tapsB[j]);
            const double* p = base - j + i;
            const V4 x0 = load(p), x1 = load(p + 4), x2 = load(p + 8), x3 = load(p + 12);
            a0 += ta * x0;
            a1 += ta * x1;
            a2 += ta * x2;
            a3 += ta * x3;
            b0 += tb * x0;
            b1 += tb * x1;
            b2 += tb * x2;
            b3 += tb * x3;
        }
        store(y + i, root(a0 * a0 + b0 * b0));
        store(y + i + 4, root(a1 * a1 + b1 * b1));
        store(y + i + 8, root(a2 * a2 + b2 * b2));
        store(y + i + 12, root(a3 * a3 + b3 * b3));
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

__attribute__((target_clones("avx2", "default"))) void mixRange(const double* const* inputs,
                                                                const double* weights,
                                                                std::size_t m, std::size_t t0,
                                                                std::size_t count, double* y) {
    std::size_t i = 0;
    // Four independent sums in flight hide the latency of the additions;
    // each output's own sum still runs over k in order.
    for (; i + 16 <= count; i += 16) {
        V4 a0 = splat(0.0), a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t k = 0; k < m; ++k) {
            const V4 w = splat(weights[k]);
            const double* x = inputs[k] + t0 + i;
            a0 += w * load(x);
            a1 += w * load(x + 4);
            a2 += w * load(x + 8);
            a3 += w * load(x + 12);
        }
        store(y + i, a0);
        store(y + i + 4, a1);
        store(y + i + 8, a2);
        store(y + i + 12, a3);
    }
    for (; i + 8 <= count; i += 8) {
        V4 a0 = splat(0.0), a1 = a0;
        for (std::size_t k = 0; k < m; ++k) {
            const V4 w = splat(weights[k]);
            const double* x = inputs[k] + t0 + i;
            a0 += w * load(x);
            a1 += w * load(x + 4);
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
