// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Speech-shaped noise: a noise with the long-term spectrum of a given sound
// and random phases, for listening in noise without a noise recording.
//
// The long-term spectrum is Welch's average (Welch 1967) of periodogram
// frames of 2048 samples (Hann window, half overlap; shorter sounds use one
// frame of their largest power of two). The noise is built in one inverse
// FFT of its whole length: every bin takes the square root of the spectrum,
// interpolated at its frequency, and a phase drawn uniformly from the seed.
// Its RMS is the source's; it has the source's rate. The same source, length
// and seed give the same noise on every machine.

#include "dsp/Signal.h"

#include <cstdint>

namespace phonara::mixing {

constexpr std::uint32_t kMinimumNoiseSource = 256;  // samples

// length >= 2 samples (at most 2^31). MetricError for a source shorter than
// kMinimumNoiseSource, silent or with non-finite samples.
Signal speechShapedNoise(const Signal& source, std::uint32_t length, std::uint64_t seed);

}  // namespace phonara::mixing
