#include "dsp/FirKernel.h"

#include <cmath>


namespace phonara::detail {

namespace {

// The vectors never cross a function boundary by value (the helpers take and
// give references, and are always inlined into each clone), so the default
// clone keeps the SSE2 ABI under every compiler.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef double V4 __attribute__((vector_size(32)));
// The same vector at any double's address (GCC's way of an unaligned access).
typedef double V4Unaligned __attribute__((vector_size(32), aligned(8), may_alias));

[[gnu::always_inline]] inline const V4Unaligned& at(const double* p) {
    return *reinterpret_cast<const V4Unaligned*>(p);
}

[[gnu::always_inline]] inline V4Unaligned& at(double* p) { return *reinterpret_cast<V4Unaligned*>(p); }

// Lane by lane; this file is built without errno for sqrt, so it becomes one
// vector square root (the same correctly rounded values).
[[gnu::always_inline]] inline void storeRoot(double* p, const V4& v) {
    V4 r;
    for (int lane = 0; lane < 4; ++lane) r[lane] = std::sqrt(v[lane]);
    at(p) = r;
}

}  // namespace

__attribute__((target_clones("avx2", "default"))) void firRange(
    const double* taps, std::size_t first, std::size_t end, const double* x, std::size_t n0,
    std::size_t count, double* y) {
    const double* base = x + n0;
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        V4 a0 = {}, a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t j = first; j < end; ++j) {
            const double t = taps[j];
            const double* p = base - j + i;
            a0 += t * at(p);
            a1 += t * at(p + 4);
            a2 += t * at(p + 8);
            a3 += t * at(p + 12);
        }
        at(y + i) = a0;
        at(y + i + 4) = a1;
        at(y + i + 8) = a2;
        at(y + i + 12) = a3;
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
        V4 a0 = {}, a1 = a0, a2 = a0, a3 = a0;
        V4 b0 = a0, b1 = a0, b2 = a0, b3 = a0;
        for (std::size_t j = first; j < end; ++j) {
            const double ta = tapsA[j];
            const double tb = tapsB[j];
            const double* p = base - j + i;
            const V4 x0 = at(p), x1 = at(p + 4), x2 = at(p + 8), x3 = at(p + 12);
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

__attribute__((target_clones("avx2", "default"))) void mixRange(const double* const* inputs,
                                                                const double* weights,
                                                                std::size_t m, std::size_t t0,
                                                                std::size_t count, double* y) {
    std::size_t i = 0;
    // Four independent sums in flight hide the latency of the additions;
    // each output's own sum still runs over k in order.
    for (; i + 16 <= count; i += 16) {
        V4 a0 = {}, a1 = a0, a2 = a0, a3 = a0;
        for (std::size_t k = 0; k < m; ++k) {
            const double w = weights[k];
            const double* x = inputs[k] + t0 + i;
            a0 += w * at(x);
            a1 += w * at(x + 4);
            a2 += w * at(x + 8);
            a3 += w * at(x + 12);
        }
        at(y + i) = a0;
        at(y + i + 4) = a1;
        at(y + i + 8) = a2;
        at(y + i + 12) = a3;
    }
    for (; i + 8 <= count; i += 8) {
        V4 a0 = {}, a1 = a0;
        for (std::size_t k = 0; k < m; ++k) {
            const double w = weights[k];
            const double* x = inputs[k] + t0 + i;
            a0 += w * at(x);
            a1 += w * at(x + 4);
        }
        at(y + i) = a0;
        at(y + i + 4) = a1;
    }
    for (; i < count; ++i) {
        double acc = 0.0;
        for (std::size_t k = 0; k < m; ++k) acc += weights[k] * inputs[k][t0 + i];
        y[i] = acc;
    }
}

}  // namespace phonara::detail
