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
    AnalysisStage(const SimParams& params, std::uint32_t workingRate);

    // n_inserted_ch envelopes of input.length() samples at the working rate.
    // With `pattern` (owned by the caller, overwritten), also the n-of-m
    // selection of every frame; the envelopes are the same with or without.
    SignalBank process(const Signal& input, StimulationPattern* pattern = nullptr) const;

    std::uint32_t channelCount() const { return bands_.count(); }
    const BandLayout& bands() const { return bands_; }
    const EnvelopeDetector& detector(std::uint32_t channel) const { return *detectors_.at(channel); }
    const ButterworthLowPass& smoother() const { return smoother_; }
    double interactionFactor() const { return interactionFactor(channelCount(), length_, decay_); }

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

private:
    BandLayout bands_;
    std::vector<std::unique_ptr<EnvelopeDetector>> detectors_;
    ButterworthLowPass smoother_;
    std::uint32_t workingRate_;
    double stimulationRate_;
    std::uint32_t nOn_;
    double length_;
    double decay_;
};

}  // namespace phonara
