// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The speech processor and electrode array of the simulated implant: splits a
// sound into n_inserted_ch log-spaced bands, detects and smooths each band's
// envelope, samples the envelopes at the stimulation rate keeping the n_on
// strongest channels of each frame (n-of-m), holds each sample for its frame,
// smooths again and spreads every channel onto its neighbours (electrode
// interaction).
//
// The result is one stimulation envelope per inserted channel, each as long as
// the input, at the working rate. The parameters are read at construction.

#include "dsp/BandLayout.h"
#include "dsp/ButterworthLowPass.h"
#include "dsp/ChannelLayout.h"
#include "dsp/EnvelopeDetector.h"
#include "dsp/Signal.h"
#include "dsp/SignalBank.h"
#include "dsp/StimulationPattern.h"
#include "params/SimParams.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace phonara {

class AnalysisStage {
public:
    // With `layout` (read now, not kept) the bands and the electrodes'
    // places come from it instead of the parameters, and n_on is capped at
    // its channel count.
    AnalysisStage(const SimParams& params, std::uint32_t workingRate,
                  const ChannelLayout* layout = nullptr);

    // n_inserted_ch envelopes of input.length() samples at the working rate.
    // With `pattern` (owned by the caller, overwritten), also the n-of-m
    // selection of every frame; the envelopes are the same with or without.
    SignalBank process(const Signal& input, StimulationPattern* pattern = nullptr) const;

    std::uint32_t channelCount() const { return bands_.count(); }
    const BandLayout& bands() const { return bands_; }
    const EnvelopeDetector& detector(std::uint32_t channel) const { return *detectors_.at(channel); }
    const ButterworthLowPass& smoother() const { return smoother_; }
    double interactionFactor() const { return lambda_; }
    std::uint32_t nOn() const { return nOn_; }
    // The interaction weights, row j (channel j's output) then column k:
    // lambda^|k - j| for the parameters' evenly spaced array, or
    // exp(-|p_k - p_j| / interact_decay) for a layout's electrode places.
    std::vector<double> interactionRows() const;

    // The steps of process, for the stage's own tests and benchmarks.

    // Frames of the stimulation rate (Hz) over every channel of `bank` (all of
    // equal length, at `workingRate` Hz): at each frame's sample only the n_on
    // strongest channels keep their value, the others are zeroed; every
    // channel then holds that value until the next frame. In place. With
    // `pattern`, each frame's sample, kept channels and values are recorded
    // there (its previous content is replaced).
    static void sampleStimulation(SignalBank& bank, std::uint32_t workingRate,
                                  double stimulationRate, std::uint32_t nOn,
                                  StimulationPattern* pattern = nullptr);
    // lambda for `channels` electrodes on an array of `length` mm with a decay
    // length of `decay` mm; 0.001 for a single channel.
    static double interactionFactor(std::uint32_t channels, double length, double decay);
    // out_j = sum over k of lambda^|k - j| in_k, summed in increasing k.
    static SignalBank applyInteraction(const SignalBank& bank, double lambda);
    static void applyInteractionInPlace(SignalBank& bank, double lambda);
    // The same with the weights given row by row (count() x count() values).
    static void applyInteractionInPlace(SignalBank& bank, const std::vector<double>& rows);
    // lambda^|k - j| row by row for `channels` channels.
    static std::vector<double> evenInteractionRows(std::uint32_t channels, double lambda);

private:
    BandLayout bands_;
    std::vector<std::unique_ptr<EnvelopeDetector>> detectors_;
    ButterworthLowPass smoother_;
    std::uint32_t workingRate_;
    double stimulationRate_;
    std::uint32_t nOn_;
    double length_;
    double decay_;
    double lambda_;                  // the weight of a neighbour on an evenly spaced array
    std::vector<double> positions_;  // mm, a layout's uneven places; empty: evenly spaced
};

}  // namespace phonara
