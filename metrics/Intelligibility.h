// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Objective intelligibility of a processed sound against its clean
// reference: STOI, extended STOI and NCM (see Stoi.h and Ncm.h for the
// papers). Each takes the two sounds at any rates from 1000 to 768000 Hz and
// resamples them to the metric's own rate (10000 Hz for STOI and extended
// STOI, 16000 Hz for NCM) with RationalResampler.
//
// The sounds must last the same time within kLengthTolerance seconds (a
// resampled or simulated sound may differ by a few samples); the longer is
// then cut to the shorter. Every case without a meaningful score throws
// MetricError with a message in French: a rate out of range, a non-finite sample, a
// silent clean or processed sound, different lengths, too little speech.
//
// STOI and extended STOI lie in about -1..1 (1 for a sound against itself),
// NCM in 0..1; higher predicts better intelligibility.

#include "dsp/Signal.h"

namespace phonara {

struct IntelligibilityScores {
    double stoi = 0.0;
    double estoi = 0.0;
    double ncm = 0.0;
};

namespace intelligibility {

constexpr double kLengthTolerance = 0.02;  // s
constexpr std::uint32_t kMinimumRate = 1000;
constexpr std::uint32_t kMaximumRate = 768000;

double stoi(const Signal& clean, const Signal& processed);
double estoi(const Signal& clean, const Signal& processed);
double ncm(const Signal& clean, const Signal& processed);
// The three, sharing the work STOI and extended STOI have in common.
IntelligibilityScores all(const Signal& clean, const Signal& processed);

}  // namespace intelligibility

}  // namespace phonara
