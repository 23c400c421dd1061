// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A speech-like test sound made in code: a sequence of vowels (glottal pulse
// train at a gliding pitch through three formants), with syllable-rate
// loudness and short pauses, at the working rate.

#include "dsp/Signal.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace phonara::bench {

inline Signal speechLike(double seconds, std::uint32_t rate = 20000) {
    struct Vowel {
        double f1, f2, f3;
    };
    // a, e, i, o, u
    constexpr Vowel kVowels[] = {{730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010},
                                 {570, 840, 2410},  {300, 870, 2240}};
    const auto length = static_cast<std::uint32_t>(seconds * rate);
    Signal x(length, rate);
    const double fs = static_cast<double>(rate);
    const double pi = std::numbers::pi;
    double phase = 0.0;
    for (std::uint32_t n = 0; n < length; ++n) {
        const double t = static_cast<double>(n) / fs;
        const auto syllable = static_cast<std::uint32_t>(t * 4.0);  // 250 ms each
        const Vowel& v = kVowels[(syllable * 3) % 5];
        const double within = t * 4.0 - syllable;
        const double loudness = within < 0.8 ? std::sin(pi * within / 0.8) : 0.0;  // pause
        const double pitch = 110.0 + 25.0 * std::sin(2.0 * pi * 0.5 * t) + 10.0 * within;
        phase += 2.0 * pi * pitch / fs;
        double value = 0.0;
        for (int h = 1; h <= 24; ++h) {
            const double f = pitch * h;
            if (f > fs * 0.45) break;
            auto peak = [f](double centre, double width) {
                const double d = (f - centre) / width;
                return 1.0 / (1.0 + d * d);
            };
            const double gain = peak(v.f1, 90.0) + 0.5 * peak(v.f2, 120.0) + 0.25 * peak(v.f3, 160.0);
            value += gain / h * std::sin(h * phase);
        }
        x[n] = 0.4 * loudness * value;
    }
    return x;
}

}  // namespace phonara::bench
