// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Short-time objective intelligibility from the one-third octave envelopes
// of a clean and a processed sound (ThirdOctaveEnvelopes).

#include "metrics/ThirdOctaveEnvelopes.h"

namespace phonara::stoi {

// Frames in one short-time segment: 30 frames of 12.8 ms hop, 384 ms
// (Taal et al. 2011, section II, N = 30).
constexpr std::size_t kSegment = 30;
// Lower signal-to-distortion bound of the clipping, in dB (Taal et al. 2011,
// eq. 3, beta = -15 dB).
constexpr double kBeta = -15.0;

// STOI (Taal et al. 2011, eqs. 2 to 5): in every band and every segment of
// kSegment frames, the processed envelope is scaled to the clean one's norm
// and clipped to at most (1 + 10^(-beta/20)) times it, then correlated with
// the clean envelope; the score is the mean of all these correlations.
// MetricError when there are fewer than kSegment frames of speech.
double fromEnvelopes(const ThirdOctaveEnvelopes& e);

// Extended STOI (Jensen and Taal 2016, eqs. 4 to 9): each segment's J x N
// envelope matrix has its rows, then its columns, set to zero mean and unit
// norm; the score is the mean over segments of (1/N) sum_n of the inner
// products of the clean and processed columns. No clipping.
double extendedFromEnvelopes(const ThirdOctaveEnvelopes& e);

}  // namespace phonara::stoi
