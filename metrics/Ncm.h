// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The normalised covariance measure (NCM), a speech-based speech
// transmission index, as Ma, Hu and Loizou (2009, J. Acoust. Soc. Am.
// 125(5), 3387-3405, eqs. 9 to 11) define it and Chen and Loizou (2011, Ear
// Hear. 32(3), 331-338) apply it to vocoded speech:
//  - both sounds at 16000 Hz, 20 bands from 300 Hz to 7400 Hz (half the rate
//    less 600 Hz) spaced evenly along the cochlea by Greenwood's (1961)
//    frequency-position function F = 165 (10^(2.1 x / 35) - 1), x in mm;
//  - each band a fourth-order Butterworth band-pass, its envelope the
//    magnitude of the analytic (Hilbert) signal, down-sampled to 32 Hz so
//    that modulations up to 16 Hz count;
//  - per band the normalised covariance r of the clean and processed
//    envelopes, the apparent SNR 10 log10(r^2 / (1 - r^2)) limited to
//    [-15, 15] dB and mapped to a transmission index (SNR + 15) / 30;
//  - NCM the mean of the indices weighted by the band-importance function of
//    ANSI S3.5-1997 (table B.1, critical bands), interpolated at the bands'
//    centres.

#include <array>
#include <cstddef>
#include <vector>

namespace phonara::ncm {

constexpr unsigned kRate = 16000;
constexpr std::size_t kBands = 20;
constexpr unsigned kEnvelopeRate = 32;
// Envelope samples needed for a covariance that means something: 0.5 s.
constexpr std::size_t kMinimumEnvelope = 16;

// The bands' lower and upper edges in Hz, lowest band first.
std::vector<std::array<double, 2>> bandEdges();
// Each band's importance, in bandEdges() order (not normalised).
std::vector<double> bandWeights();

// Clean and processed at kRate, equal lengths. MetricError when the sounds
// are too short for kMinimumEnvelope envelope samples.
double score(const std::vector<double>& clean, const std::vector<double>& processed);

}  // namespace phonara::ncm
