// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The speech-like sound the two-ear tests listen to.

#include "dsp/Signal.h"
#include "dsp/WorkingRate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>

namespace phonara::test {

// Noise bursts of changing level and colour, at the working rate.
inline Signal babble(double seconds, unsigned seed = 3) {
    constexpr std::uint32_t kRate = kWorkingRate;
    std::mt19937 generator(seed);
    std::normal_distribution<double> normal(0.0, 0.2);
    Signal s(static_cast<std::uint32_t>(seconds * kRate), kRate);
    double smooth = 0.0;
    for (std::uint32_t i = 0; i < s.length(); ++i) {
        smooth = 0.7 * smooth + normal(generator);
        const double syllable = 0.55 + 0.45 * std::sin(2.0 * std::numbers::pi * 4.0 * i / kRate);
        s[i] = std::clamp(smooth * syllable, -0.9999, 0.9999);
    }
    return s;
}

}  // namespace phonara::test
