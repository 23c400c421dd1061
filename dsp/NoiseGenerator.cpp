// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/NoiseGenerator.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

namespace phonara {

namespace {

constexpr std::int32_t kModulus = 2147483647;  // 2^31 - 1
constexpr std::int32_t kMultiplier = 16807;
constexpr std::int32_t kQuotient = 127773;  // kModulus / kMultiplier
constexpr std::int32_t kRemainder = 2836;   // kModulus % kMultiplier
constexpr std::int32_t kDivisor = 67108864;  // 2^26: maps a value to one of 32 table slots
constexpr double kScale = 1.0 / 2147483648.0;  // 2^-31
// The largest value returned, held in single precision.
constexpr double kLargest = static_cast<double>(static_cast<float>(1.0 - 1.2e-7));

// One step of seed * 16807 mod (2^31 - 1) by Schrage's decomposition, so that
// no intermediate leaves 32 bits.
inline std::int32_t advance(std::int32_t seed) {
    const std::int32_t k = seed / kQuotient;
    std::int32_t next = kMultiplier * (seed - k * kQuotient) - kRemainder * k;
    if (next < 0) next += kModulus;
    return next;
}

// The same step for a seed in 1 .. 2^31 - 2 with a 64-bit product: the
// identical value, computed without the division.
inline std::int32_t advanceFast(std::int32_t seed) {
    const std::uint64_t product = static_cast<std::uint64_t>(seed) * kMultiplier;
    std::uint64_t r = (product & 0x7fffffffu) + (product >> 31);
    if (r >= static_cast<std::uint64_t>(kModulus)) r -= kModulus;
    return static_cast<std::int32_t>(r);
}

}  // namespace

NoiseGenerator::NoiseGenerator(std::int32_t seed) : seed_(seed >= 1 ? -seed : 0) {}

void NoiseGenerator::initialise() {
    seed_ = -seed_ < 1 ? 1 : -seed_;
    for (int j = 39; j >= 0; --j) {
        seed_ = advance(seed_);
        if (j <= 31) table_[static_cast<std::size_t>(j)] = seed_;
    }
    last_ = table_[0];
}

inline std::int32_t NoiseGenerator::next() {
    if (seed_ <= 0 || last_ == 0) initialise();
    seed_ = advanceFast(seed_);
    const auto j = static_cast<std::size_t>(last_ / kDivisor);
    last_ = table_[j];
    table_[j] = seed_;
    return last_;
}

double NoiseGenerator::uniform() {
    const double value = static_cast<double>(next()) * kScale;
    return value > kLargest ? kLargest : value;
}

double NoiseGenerator::gaussian() {
    if (hasSpare_) {
        hasSpare_ = false;
        return static_cast<double>(spare_);
    }
    float w1, w2;
    double r;
    do {
        w1 = static_cast<float>(2.0 * uniform() - 1.0);
        w2 = static_cast<float>(2.0 * uniform() - 1.0);
        r = static_cast<double>(w1) * static_cast<double>(w1) +
            static_cast<double>(w2) * static_cast<double>(w2);
    } while (!(r > 0.0 && r < 1.0));
    const float f = static_cast<float>(std::sqrt(-2.0 * std::log(r) / r));
    spare_ = w1 * f;
    hasSpare_ = true;
    return static_cast<double>(w2) * static_cast<double>(f);
}

namespace {

// Pair attempts per chunk of the batch draw (a multiple of 4, the vector width).
constexpr std::size_t kChunk = 256;
// Seeds computed per step of a chunk's seed loop: 16 lanes, each jumping 16
// steps of the generator.
constexpr std::size_t kSeedGroup = 16;

constexpr std::uint64_t jumpMultiplier(std::size_t steps) {
    std::uint64_t m = 1;
    for (std::size_t k = 0; k < steps; ++k) m = m * static_cast<std::uint64_t>(kMultiplier) % kModulus;
    return m;
}
constexpr std::uint64_t kJump8 = jumpMultiplier(8);    // 16807^8 mod (2^31 - 1)
constexpr std::uint64_t kJump16 = jumpMultiplier(16);  // 16807^16 mod (2^31 - 1)

// seed * by mod (2^31 - 1) for a seed and a multiplier in 1 .. 2^31 - 2 (the
// seed n steps on when `by` is 16807^n mod (2^31 - 1)): the product is below
// 2^62 and 2^31 = 1 (mod 2^31 - 1), so two folds and one subtraction.
inline std::uint64_t jump(std::uint64_t seed, std::uint64_t by) {
    const std::uint64_t product = seed * by;
    std::uint64_t r = (product & 0x7fffffffu) + (product >> 31);
    r = (r & 0x7fffffffu) + (r >> 31);
    return r >= static_cast<std::uint64_t>(kModulus) ? r - kModulus : r;
}

// The shuffle table as a linked structure: each slot holds its value and the
// slot that value selects (value / 2^26), so that following the shuffle is
// one load per step, the only chain the processor must wait for.
struct Slot {
    Slot* next;
    std::int32_t value;
};

// One chunk of pair attempts on its way from seeds to values. The vector
// steps work on groups of 4 entries; the entries past the last one of a
// group hold harmless values.
struct Chunk {
    std::size_t attempts = 0;  // pairs attempted
    std::size_t kept = 0;      // pairs accepted
    alignas(64) std::array<std::uint64_t, 2 * kChunk> seeds;  // two per attempt
    alignas(64) std::array<std::int32_t, kChunk> raw1, raw2;  // the attempts' draws
    // The accepted pairs, in order: w1, w2, their radius w1^2 + w2^2 and its
    // logarithm, and the two values (value0 is drawn before value1).
    alignas(64) std::array<float, kChunk> first, second;
    alignas(64) std::array<double, kChunk> radius, logarithm;
    alignas(64) std::array<double, kChunk> value0, value1;
};

// Seeds g * 16 .. g * 16 + 15 of a chunk whose seeds follow `seed`: the
// first 8 stepped one by one, the next 8 jumping 8 steps from them, every
// later one 16 steps from its lane's previous one. The same integers as
// single steps, without each waiting for the one before.
void seedsPlain(Chunk& c, std::size_t g, std::int32_t seed) {
    std::uint64_t* s = c.seeds.data();
    if (g == 0) {
        for (std::size_t l = 0; l < 8; ++l) {
            seed = advanceFast(seed);
            s[l] = static_cast<std::uint64_t>(seed);
        }
        for (std::size_t l = 8; l < 16; ++l) s[l] = jump(s[l - 8], kJump8);
        return;
    }
    for (std::size_t i = g * kSeedGroup; i < (g + 1) * kSeedGroup; ++i) s[i] = jump(s[i - kSeedGroup], kJump16);
}

// The polar test of attempts p .. p + 3 (those past the chunk's draws are 0,
// so rejected); the accepted pairs are appended in order without a branch
// (rejections are unpredictable).
void testPlain(Chunk& c, std::size_t p) {
    for (std::size_t q = p; q < p + 4; ++q) {
        double u1 = static_cast<double>(c.raw1[q]) * kScale;
        double u2 = static_cast<double>(c.raw2[q]) * kScale;
        u1 = u1 > kLargest ? kLargest : u1;
        u2 = u2 > kLargest ? kLargest : u2;
        const float w1 = static_cast<float>(2.0 * u1 - 1.0);
        const float w2 = static_cast<float>(2.0 * u2 - 1.0);
        const double r = static_cast<double>(w1) * static_cast<double>(w1) +
                         static_cast<double>(w2) * static_cast<double>(w2);
        c.first[c.kept] = w1;
        c.second[c.kept] = w2;
        c.radius[c.kept] = r;
        c.kept += (r > 0.0 && r < 1.0) ? 1 : 0;
    }
}

// Accepted pairs k .. k + 3's values from their logarithms.
void shapePlain(Chunk& c, std::size_t k0) {
    for (std::size_t k = k0; k < k0 + 4; ++k) {
        const double r = c.radius[k];
        const float f = static_cast<float>(std::sqrt(-2.0 * c.logarithm[k] / r));
        c.value0[k] = static_cast<double>(c.second[k]) * static_cast<double>(f);
        c.value1[k] = static_cast<double>(c.first[k] * f);
    }
}

// The same three steps four lanes at a time: the same integer and IEEE
// operations in the same order (no fused multiply-add), so the same values.
// The helpers below pass 32-byte vectors; they are always inlined into the
// AVX2 functions and never cross a call boundary, so the ABI note does not
// apply.
#pragma GCC diagnostic ignored "-Wpsabi"

[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i jumpAvx2(__m256i s, std::uint64_t by) {
    const __m256i mask = _mm256_set1_epi64x(0x7fffffff);
    const __m256i product = _mm256_mul_epu32(s, _mm256_set1_epi64x(static_cast<long long>(by)));
    __m256i r = _mm256_add_epi64(_mm256_and_si256(product, mask), _mm256_srli_epi64(product, 31));
    r = _mm256_add_epi64(_mm256_and_si256(r, mask), _mm256_srli_epi64(r, 31));
    // r <= 2^31, so a signed comparison is exact.
    const __m256i over = _mm256_cmpgt_epi64(r, _mm256_set1_epi64x(kModulus - 1));
    return _mm256_sub_epi64(r, _mm256_and_si256(over, mask));
}

[[gnu::always_inline]] __attribute__((target("avx2"))) inline void seedsAvx2(Chunk& c, std::size_t g, std::int32_t seed) {
    std::uint64_t* s = c.seeds.data();
    auto at = [s](std::size_t i) { return reinterpret_cast<__m256i*>(s + i); };
    if (g == 0) {
        for (std::size_t l = 0; l < 8; ++l) {
            seed = advanceFast(seed);
            s[l] = static_cast<std::uint64_t>(seed);
        }
        _mm256_store_si256(at(8), jumpAvx2(_mm256_load_si256(at(0)), kJump8));
        _mm256_store_si256(at(12), jumpAvx2(_mm256_load_si256(at(4)), kJump8));
        return;
    }
    for (std::size_t i = g * kSeedGroup; i < (g + 1) * kSeedGroup; i += 4)
        _mm256_store_si256(at(i), jumpAvx2(_mm256_load_si256(at(i - kSeedGroup)), kJump16));
}

// 2u - 1 in single precision for four draws, u = draw / 2^31 held below 1.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m128 polarHalfAvx2(const std::int32_t* raw) {
    const __m256d drawn = _mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(raw)));
    // min(largest, u) is largest < u ? largest : u, that is u > largest ? largest : u.
    const __m256d u = _mm256_min_pd(_mm256_set1_pd(kLargest), _mm256_mul_pd(drawn, _mm256_set1_pd(kScale)));
    return _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(2.0), u), _mm256_set1_pd(1.0)));
}

// For each 4-bit set of accepted lanes, the lanes to keep packed to the
// front: as single-precision lanes and as pairs of 32-bit halves of doubles.
struct Packing {
    std::array<std::array<std::int32_t, 4>, 16> floats{};
    std::array<std::array<std::int32_t, 8>, 16> doubles{};
    std::array<std::uint8_t, 16> kept{};
    constexpr Packing() {
        for (int mask = 0; mask < 16; ++mask) {
            int n = 0;
            for (int lane = 0; lane < 4; ++lane)
                if (mask & (1 << lane)) {
                    floats[mask][n] = lane;
                    doubles[mask][2 * n] = 2 * lane;
                    doubles[mask][2 * n + 1] = 2 * lane + 1;
                    ++n;
                }
            kept[mask] = static_cast<std::uint8_t>(n);
        }
    }
};
constexpr Packing kPacking;

// The lanes past the kept ones are overwritten by the next group.
// Returns kept plus the accepted ones; kept is passed by value because the
// vector stores may alias the chunk's own count.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline std::size_t testAvx2(Chunk& c, std::size_t p,
                                                                                  std::size_t kept) {
    const __m128 w1 = polarHalfAvx2(c.raw1.data() + p), w2 = polarHalfAvx2(c.raw2.data() + p);
    const __m256d d1 = _mm256_cvtps_pd(w1), d2 = _mm256_cvtps_pd(w2);
    const __m256d r = _mm256_add_pd(_mm256_mul_pd(d1, d1), _mm256_mul_pd(d2, d2));
    const __m256d inside = _mm256_and_pd(_mm256_cmp_pd(r, _mm256_setzero_pd(), _CMP_GT_OQ),
                                         _mm256_cmp_pd(r, _mm256_set1_pd(1.0), _CMP_LT_OQ));
    const auto mask = static_cast<std::size_t>(_mm256_movemask_pd(inside));
    const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPacking.floats[mask].data()));
    const __m256i halves = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kPacking.doubles[mask].data()));
    _mm_storeu_ps(c.first.data() + kept, _mm_permutevar_ps(w1, lanes));
    _mm_storeu_ps(c.second.data() + kept, _mm_permutevar_ps(w2, lanes));
    _mm256_storeu_pd(c.radius.data() + kept,
                     _mm256_castsi256_pd(_mm256_permutevar8x32_epi32(_mm256_castpd_si256(r), halves)));
    return kept + kPacking.kept[mask];
}

[[gnu::always_inline]] __attribute__((target("avx2"))) inline void shapeAvx2(Chunk& c, std::size_t k) {
    const __m256d r = _mm256_load_pd(c.radius.data() + k);
    const __m256d t = _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(-2.0), _mm256_load_pd(c.logarithm.data() + k)), r);
    const __m128 f = _mm256_cvtpd_ps(_mm256_sqrt_pd(t));
    const __m128 w1 = _mm_load_ps(c.first.data() + k), w2 = _mm_load_ps(c.second.data() + k);
    _mm256_store_pd(c.value0.data() + k, _mm256_mul_pd(_mm256_cvtps_pd(w2), _mm256_cvtps_pd(f)));
    _mm256_store_pd(c.value1.data() + k, _mm256_cvtps_pd(_mm_mul_ps(w1, f)));
}

// Whole chunks: the seeds of `groups` groups after `seed`, the polar test of
// the first `attempts` attempts (the draws up to a multiple of 4 set to 0,
// which is rejected: w1 = w2 = -1), the values of the first `kept` pairs.
__attribute__((target("avx2"))) void seedChunkAvx2(Chunk& c, std::size_t groups, std::int32_t seed) {
    for (std::size_t g = 0; g < groups; ++g) seedsAvx2(c, g, seed);
}
__attribute__((target("avx2"))) void testChunkAvx2(Chunk& c, std::size_t n) {
    std::size_t kept = 0;
    for (std::size_t p = 0; p < n; p += 4) kept = testAvx2(c, p, kept);
    c.kept = kept;
}
__attribute__((target("avx2"))) void shapeChunkAvx2(Chunk& c, std::size_t n) {
    for (std::size_t k = 0; k < n; k += 4) shapeAvx2(c, k);
}

// Read once; should a static initialiser draw before this is set, the plain
// loops give the same values.
const bool kHasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Starts chunk c with `attempts` pairs after `seed`; returns its last seed.
std::int32_t startChunk(Chunk& c, std::size_t attempts, std::int32_t seed) {
    c.attempts = attempts;
    c.kept = 0;
    const std::size_t groups = (2 * attempts + kSeedGroup - 1) / kSeedGroup;
    if (kHasAvx2)
        seedChunkAvx2(c, groups, seed);
    else
        for (std::size_t g = 0; g < groups; ++g) seedsPlain(c, g, seed);
    return static_cast<std::int32_t>(c.seeds[2 * attempts - 1]);
}

// The polar test of a drawn chunk.
void testChunk(Chunk& c) {
    const std::size_t n = (c.attempts + 3) / 4 * 4;
    for (std::size_t p = c.attempts; p < n; ++p) c.raw1[p] = c.raw2[p] = 0;
    c.kept = 0;
    if (kHasAvx2)
        testChunkAvx2(c, n);
    else
        for (std::size_t p = 0; p < n; p += 4) testPlain(c, p);
}

// The values of a chunk whose logarithms are done.
void shapeChunk(Chunk& c) {
    const std::size_t n = (c.kept + 3) / 4 * 4;
    for (std::size_t k = c.kept; k < n; ++k) {
        c.radius[k] = 1.0;
        c.logarithm[k] = 0.0;
        c.first[k] = c.second[k] = 0.0f;
    }
    if (kHasAvx2)
        shapeChunkAvx2(c, n);
    else
        for (std::size_t k = 0; k < n; k += 4) shapePlain(c, k);
}

// Attempt p of a chunk: two steps of the shuffle.
inline Slot* drawPair(Slot* at, Slot* slots, Chunk& c, std::size_t p) {
    const std::uint64_t s1 = c.seeds[2 * p], s2 = c.seeds[2 * p + 1];
    Slot* a = at;
    Slot* b = a->next;
    c.raw1[p] = a->value;
    a->value = static_cast<std::int32_t>(s1);
    a->next = slots + (s1 >> 26);
    Slot* following = b->next;
    c.raw2[p] = b->value;
    b->value = static_cast<std::int32_t>(s2);
    b->next = slots + (s2 >> 26);
    return following;
}

}  // namespace

template <class Sink>
Sink NoiseGenerator::drawGaussians(std::size_t count, Sink sink) {
    std::size_t left = count;
    if (left > 0 && hasSpare_) {
        sink(gaussian());
        --left;
    }
    // Until the generator is initialised (and past the all-zero state that
    // seed 2^31 - 1 initialises to) pairs are drawn one by one, with the
    // checks of next().
    while (left >= 2 && (seed_ <= 0 || last_ == 0)) {
        sink(gaussian());
        sink(gaussian());
        left -= 2;
    }
    if (left >= 2) {
        // From here every seed is in 1 .. 2^31 - 2 and every table entry is
        // one, for good: no draw needs the checks. Pairs are attempted a chunk
        // at a time, each chunk going through five steps: its seeds (lanes
        // side by side), the shuffle (the generator's only serial part), the
        // polar test, the logarithms, the roots and products. The shuffle of
        // one chunk, the logarithms of the one before and the sink (a running
        // sum, say) of the one before that run in one loop, so that the
        // processor can overlap the three chains; the other steps are vector
        // loops. A chunk attempts no more pairs than are still wanted after
        // the chunks before it, so no pair is drawn past the last one needed:
        // the values and the generator's steps are those of drawing one by one.
        std::array<Slot, 32> slots;
        for (std::size_t j = 0; j < slots.size(); ++j)
            slots[j] = Slot{slots.data() + (table_[j] >> 26), table_[j]};
        Slot* at = slots.data() + (last_ >> 26);
        std::int32_t seed = seed_;
        std::int32_t last = last_;
        std::size_t wanted = left / 2;  // pairs still to be accepted
        std::array<Chunk, 3> chunks;
        Chunk* delivering = &chunks[0];  // values ready for the sink
        Chunk* logging = &chunks[1];     // tested, awaiting its logarithms
        Chunk* drawing = &chunks[2];     // being drawn
        while (wanted > 0 || logging->kept > 0 || delivering->kept > 0) {
            const std::size_t attempts = std::min(kChunk, wanted);
            if (attempts > 0)
                seed = startChunk(*drawing, attempts, seed);
            else
                drawing->attempts = drawing->kept = 0;
            const std::size_t logs = logging->kept, values = delivering->kept;
            const std::size_t steps = std::max({attempts, logs, values});
            for (std::size_t p = 0; p < steps; ++p) {
                if (p < attempts) at = drawPair(at, slots.data(), *drawing, p);
                if (p < logs) logging->logarithm[p] = std::log(logging->radius[p]);
                if (p < values) {
                    sink(delivering->value0[p]);
                    sink(delivering->value1[p]);
                }
            }
            if (attempts > 0) {
                last = drawing->raw2[attempts - 1];
                testChunk(*drawing);
                wanted -= drawing->kept;
            }
            shapeChunk(*logging);
            Chunk* done = delivering;
            delivering = logging;
            logging = drawing;
            drawing = done;
        }
        left -= 2 * (left / 2);
        seed_ = seed;
        last_ = last;
        for (std::size_t j = 0; j < slots.size(); ++j) table_[j] = slots[j].value;
    }
    if (left > 0) sink(gaussian());
    return sink;
}

void NoiseGenerator::fillGaussian(double* out, std::size_t count) {
    struct Store {
        double* out;
        void operator()(double value) { *out++ = value; }
    };
    drawGaussians(count, Store{out});
}

double NoiseGenerator::sumOfSquares(std::size_t count, double sum) {
    struct AddSquare {
        double sum;
        void operator()(double value) { sum += value * value; }
    };
    return drawGaussians(count, AddSquare{sum}).sum;
}

NoiseGenerator& NoiseGenerator::shared() {
    static NoiseGenerator generator;
    return generator;
}

void NoiseGenerator::resetShared(std::int32_t seed) { shared() = NoiseGenerator(seed); }

}  // namespace phonara
