// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The noise carrier's random source: the minimal-standard generator
// (16807 mod 2^31-1, Schrage's method) with a 32-entry Bays-Durham shuffle,
// and Gaussian values by the polar method with single-precision roundings.
//
// The program keeps one process-wide generator whose state lives as long as
// the program runs (the first simulation after start-up is reproducible, later
// ones continue the sequence). A value type, so that batch work can give each
// file its own generator started from the same seed.

#include <array>
#include <cstddef>
#include <cstdint>

namespace phonara {

class NoiseGenerator {
public:
    // The start-up state: the first draw initialises from seed 1.
    NoiseGenerator() = default;
    // A generator whose first draw initialises from `seed`; seed 1 is the
    // start-up state. Seeds 1 .. 2^31 - 2 give distinct sequences; a seed
    // below 1 is the start-up state, and 2^31 - 1 (the modulus) draws one 0
    // and then continues as seed 1.
    explicit NoiseGenerator(std::int32_t seed);

    // Uniform value in (0, 1), at most 1 - 1.2e-7.
    double uniform();
    // Gaussian value, mean 0, variance 1.
    double gaussian();
    // out[0 .. count-1] = the next `count` Gaussian values, in order.
    void fillGaussian(double* out, std::size_t count);
    // The energy of the next `count` Gaussian values without keeping them:
    // advances the generator exactly as fillGaussian(out, count) would (the
    // same final state, spare value included) and returns `sum` plus each
    // value's square, added one by one in drawing order, the very double of
    //     fillGaussian(x, count); for (q = 0 .. count-1) sum += x[q] * x[q];
    // so that a long stream's energy can be summed a block at a time.
    double sumOfSquares(std::size_t count, double sum = 0.0);

    // The generator the desktop program's simulations draw from.
    static NoiseGenerator& shared();
    // Puts the shared generator back into the state of seed `seed`.
    static void resetShared(std::int32_t seed = 1);

private:
    std::int32_t next();
    void initialise();
    // Hands the next `count` Gaussian values to sink(double), in order, and
    // returns the sink. Taken by value so that its state (a running sum, an
    // output pointer) can live in registers across the calls to log.
    template <class Sink>
    Sink drawGaussians(std::size_t count, Sink sink);

    std::int32_t seed_ = 0;
    std::int32_t last_ = 0;
    std::array<std::int32_t, 32> table_{};
    float spare_ = 0.0f;
    bool hasSpare_ = false;
};

}  // namespace phonara
