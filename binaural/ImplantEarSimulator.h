// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One implanted ear at real levels.
//
// The sound, heard at its presentation level (the input calibration), goes
// through the optional front-end compression, then the engine's analysis
// (bands, envelopes, n-of-m, electrode interaction). Each channel's envelope,
// read as the RMS level in dB SPL of the band sound it follows, becomes a current level by the loudness growth
// between its electrode's threshold (T) and comfort (C) levels: nothing below
// the input dynamic range, C above it. The engine's synthesis then turns the
// currents back into sound, and the result is set to the level the currents
// stand for: an electrode at its comfort level of 0 dB is heard at
// kComfortDbSpl, one at T dB at kComfortDbSpl + T (the output calibration).
// So an electrode set 6 dB louder in the map comes out 6 dB louder, and a
// softer presentation gives a softer (or silent) result.
//
// With EAS the low-passed input is added at its own level, through the
// residual hearing's loss when an audiogram is given.
//
// Immutable after construction; process may run on several threads at once,
// each with its own noise generator.

#include "dsp/AnalysisStage.h"
#include "dsp/ChannelLayout.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/Signal.h"
#include "dsp/SynthesisStage.h"
#include "hearing/Audiogram.h"
#include "hearing/FrontEndCompressor.h"
#include "hearing/LevelCalibration.h"
#include "hearing/LoudnessGrowth.h"
#include "implant/ImplantMap.h"
#include "params/SimParams.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace phonara {

class ImplantEarSimulator {
public:
    // The sound level of a channel stimulated at its comfort level of 0 dB.
    static constexpr double kComfortDbSpl = 65.0;
    // Above the input range a channel stays at its comfort level, but not
    // flat: the synthesis places its pulses at the envelope's peaks, and an
    // envelope clipped flat has none, so a sound louder than the range
    // (all of a loud vowel's selected channels) would come out silent.
    // Above saturation the amplitude keeps rising with the envelope, by at
    // most this fraction of comfort (a millionth: 9e-6 dB, inaudible):
    // A = A_C (1 + k (1 - e_sat / e)), strictly increasing in e.
    static constexpr double kAboveComfortRise = 1e-6;

    struct Settings {
        std::optional<ImplantMap> map;                  // none: the parameters' implant
        std::optional<FrontEndCompressor::Parameters> agc;  // none: no front-end compression
        LoudnessGrowth::Parameters growth;
        std::optional<Audiogram> residualHearing;       // EAS's acoustic part through its loss
    };

    // `params` is copied; `rate` is the sound's (the working rate).
    ImplantEarSimulator(const SimParams& params, std::uint32_t rate, Settings settings);

    // Each analysis channel's electrode levels (channel 0 the most apical active electrode).
    const std::vector<ElectrodeLevels>& electrodeLevels() const { return levels_; }
    // The RMS of the band sound an envelope value stands for, per unit.
    double envelopeToRms() const { return envelopeToRms_; }
    // The carrier band centres, Hz, for showing where each ear's channels sit.
    const BandLayout& synthesisBands() const { return synthesis_.bands(); }

    // The output amplitude (peak of a channel's envelope, output digital
    // units) for an envelope amplitude `envelope` (input digital units) on
    // channel `channel`; 0 below the input dynamic range.
    double channelAmplitude(double envelope, std::uint32_t channel, const LevelCalibration& input,
                            const LevelCalibration& output) const;

    // The ear's sound, same length and rate, at the output calibration.
    Signal process(const Signal& sound, const LevelCalibration& input, const LevelCalibration& output,
                   NoiseGenerator& noise) const;

private:
    SimParams params_;
    std::uint32_t rate_;
    Settings settings_;
    std::optional<ChannelLayout> layout_;
    AnalysisStage analysis_;
    SynthesisStage synthesis_;
    LoudnessGrowth growth_;
    std::vector<ElectrodeLevels> levels_;
    double envelopeToRms_;  // the RMS of the band sound an envelope value stands for, per unit
};

}  // namespace phonara
