#include "dsp/NoiseGenerator.h"

#include <cmath>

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

void NoiseGenerator::fillGaussian(double* out, std::size_t count) {
    std::size_t i = 0;
    if (i < count && hasSpare_) out[i++] = gaussian();
    if (i + 2 > count) {
        if (i < count) out[i] = gaussian();
        return;
    }
    // The same steps as uniform() and gaussian(), with the state held in
    // locals. The state is checked on every draw as next() does: a seed that
    // is a multiple of the modulus initialises to an all-zero state, which
    // must initialise again from seed 1 at the following draw.
    std::int32_t seed = seed_;
    std::int32_t last = last_;
    auto table = table_;
    auto uniformValue = [&] {
        if (seed <= 0 || last == 0) [[unlikely]] {
            seed_ = seed;
            initialise();
            seed = seed_;
            last = last_;
            table = table_;
        }
        seed = advanceFast(seed);
        const auto j = static_cast<std::size_t>(last / kDivisor);
        last = table[j];
        table[j] = seed;
        const double value = static_cast<double>(last) * kScale;
        return value > kLargest ? kLargest : value;
    };
    for (; i + 2 <= count; i += 2) {
        float w1, w2;
        double r;
        do {
            w1 = static_cast<float>(2.0 * uniformValue() - 1.0);
            w2 = static_cast<float>(2.0 * uniformValue() - 1.0);
            r = static_cast<double>(w1) * static_cast<double>(w1) +
                static_cast<double>(w2) * static_cast<double>(w2);
        } while (!(r > 0.0 && r < 1.0));
        const float f = static_cast<float>(std::sqrt(-2.0 * std::log(r) / r));
        out[i] = static_cast<double>(w2) * static_cast<double>(f);
        out[i + 1] = static_cast<double>(w1 * f);
    }
    seed_ = seed;
    last_ = last;
    table_ = table;
    if (i < count) out[i] = gaussian();
}

NoiseGenerator& NoiseGenerator::shared() {
    static NoiseGenerator generator;
    return generator;
}

void NoiseGenerator::resetShared(std::int32_t seed) { shared() = NoiseGenerator(seed); }

}  // namespace phonara
