// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Speech in noise at a set signal-to-noise ratio.
//
// The speech level is the plain RMS of the whole speech sound (silences
// included), not an active-speech level; the noise level is the RMS of the
// stretch of noise actually added. The noise is first resampled to the
// speech's rate (RationalResampler), then read from an offset drawn from the
// seed, looping back to its start when it is shorter than the speech and cut
// at the speech's end otherwise. The same seed and noise length always give
// the same offset, on every machine.

#include "dsp/Signal.h"

#include <cstdint>

namespace phonara {

struct NoisyMix {
    Signal mixture;             // speech + gain x noise, at the speech's rate
    std::uint64_t offset = 0;   // first noise sample used, at the speech's rate
    double noiseGain = 1.0;     // factor applied to the (resampled) noise
};

namespace mixing {

constexpr double kMaximumSnr = 120.0;  // dB, either sign

// The offset mixAtSnr uses for a noise of `noiseLength` samples (> 0).
std::uint64_t noiseOffset(std::uint64_t noiseLength, std::uint64_t seed);

// MetricError for a silent speech or noise, an empty sound, a noise rate
// outside 1000..768000 Hz or an SNR that is not finite or beyond
// kMaximumSnr. The mixture may exceed +-1: scaling it is the caller's choice.
NoisyMix mixAtSnr(const Signal& speech, const Signal& noise, double snrDb, std::uint64_t seed);

}  // namespace mixing

}  // namespace phonara
