// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Straightforward versions of the engine's loops, written the plain way (every
// tap, every sample, sums in the written order), for comparing the optimised
// engine against them, and the sounds and parameter tables they run on.

#include "bench/SpeechLike.h"
#include "dsp/FirFilter.h"
#include "dsp/IirFilter.h"
#include "dsp/Signal.h"
#include "params/SimParams.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace phonara::plain {

inline Signal fir(const FirFilter& f, const Signal& x) {
    Signal y(x.length(), x.rate());
    for (std::size_t n = 100; n < x.length(); ++n) {
        double acc = 0.0;
        for (std::size_t j = 0; j < 100; ++j) acc += f.taps()[j] * x[n - j];
        y[n] = acc;
    }
    return y;
}

inline Signal iir(const IirFilter& f, const Signal& x) {
    Signal y(x.length(), x.rate());
    const std::size_t size = f.size();
    for (std::size_t n = size; n < x.length(); ++n) {
        double acc = f.b()[0] * x[n];
        for (std::size_t j = 1; j < size; ++j) acc += f.b()[j] * x[n - j] - f.a()[j] * y[n - j];
        y[n] = acc;
    }
    return y;
}

// Exact equality of two signals (+0 and -0 count as equal), with the first
// differing index for the message.
inline std::ptrdiff_t firstDifference(const Signal& a, const Signal& b) {
    if (a.length() != b.length()) return 0;
    for (std::size_t i = 0; i < a.length(); ++i)
        if (!(a[i] == b[i])) return static_cast<std::ptrdiff_t>(i);
    return -1;
}

inline Signal randomSignal(std::uint32_t length, std::uint32_t seed, std::uint32_t rate = 20000) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Signal x(length, rate);
    for (std::uint32_t i = 0; i < length; ++i) x[i] = dist(engine);
    return x;
}

// A vowel-like test sound: a glottal pulse train at a gliding pitch shaped
// by three formants, with a syllable-rate amplitude envelope.
inline Signal speechLike(std::uint32_t length, std::uint32_t rate = 20000) {
    Signal x(length, rate);
    const double fs = static_cast<double>(rate);
    for (std::uint32_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / fs;
        const double pitch = 120.0 + 30.0 * std::sin(2.0 * 3.141592653589793 * 0.7 * t);
        double v = 0.0;
        for (int h = 1; h <= 30; ++h) {
            const double f = pitch * h;
            if (f > fs / 2.2) break;
            const double formants = 1.0 / (1.0 + std::pow((f - 700.0) / 150.0, 2)) +
                                    0.6 / (1.0 + std::pow((f - 1200.0) / 200.0, 2)) +
                                    0.3 / (1.0 + std::pow((f - 2600.0) / 300.0, 2));
            v += formants * std::sin(2.0 * 3.141592653589793 * f * t);
        }
        const double syllable = 0.5 + 0.5 * std::sin(2.0 * 3.141592653589793 * 4.0 * t);
        x[i] = 0.3 * v * syllable;
    }
    return x;
}

// Speech-like vowels (bench::speechLike) with a little broadband noise from
// a fixed linear congruential sequence, so that every band and both
// detectors see a changing envelope: speechGain x speech + noiseGain x noise
// in [-0.5, 0.5), at 20000 Hz.
inline Signal noisySpeech(std::uint32_t length, std::uint32_t seed, double speechGain, double noiseGain) {
    constexpr std::uint32_t kRate = 20000;
    const Signal x = bench::speechLike(static_cast<double>(length) / kRate + 0.01);
    Signal y(length, kRate);
    std::uint32_t state = seed;
    for (std::uint32_t t = 0; t < length; ++t) {
        state = state * 1664525u + 1013904223u;
        y[t] = speechGain * x[t] + noiseGain * (static_cast<double>(state >> 8) / 16777216.0 - 0.5);
    }
    return y;
}

// One row of a table of parameter sets: its name and how it departs from the
// defaults.
struct ParamCase {
    std::string name;
    std::function<void(SimParams&)> set;
};

}  // namespace phonara::plain
