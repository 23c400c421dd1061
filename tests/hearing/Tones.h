// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small sounds made in the hearing tests.

#include "dsp/Signal.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace phonara::test {

inline Signal tone(double frequencyHz, double rms, double seconds, std::uint32_t rate = 20000) {
    Signal s(static_cast<std::uint32_t>(seconds * rate), rate);
    for (std::uint32_t i = 0; i < s.length(); ++i)
        s[i] = rms * std::numbers::sqrt2 * std::sin(2.0 * std::numbers::pi * frequencyHz * i / rate);
    return s;
}

inline Signal whiteNoise(double seconds, std::uint32_t rate = 20000, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, 0.1);
    Signal s(static_cast<std::uint32_t>(seconds * rate), rate);
    for (std::uint32_t i = 0; i < s.length(); ++i) s[i] = normal(generator);
    return s;
}

}  // namespace phonara::test
