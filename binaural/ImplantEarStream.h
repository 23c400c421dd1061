// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One implanted ear at real levels, block by block: the stream counterpart of
// ImplantEarSimulator, fed blocks of any size, its memory fixed whatever the
// sound's length.
//
// The optional front-end compression runs sample by sample; the engine's
// block-wise analysis (AnalysisStream) gives each channel's envelope, which
// the loudness growth between the electrode's T and C levels turns into the
// current's amplitude as ImplantEarSimulator does; the causal synthesis
// (SynthesisStream) sounds the currents. The level differs in one way: the
// whole-sound simulator scales its result so that its energy is the energy
// the currents stand for, which needs the whole sound. Here each channel's
// carrier is scaled beforehand by what its band filter and carrier pass on
// average (the filter's energy, the noise's and pulses' unit power), so
// the result has that energy in expectation: on speech-like sound its level
// is within about 1 dB of the whole-sound result at 45 to 65 dB SPL and
// within 2 dB at 80 dB SPL (kLevelToleranceDb; measured in the tests with
// pulse and noise carriers, the rectifier and freq_shift); the channels'
// levels relative to each other are the same.
//
// With EAS the low-passed input is added at its own level, through the
// residual hearing's loss (HearingLossStream) when an audiogram is given; the
// electric part then waits for it, so both come out delay() samples late.
//
// Not thread-safe; process allocates nothing. For one sound the output does
// not depend on how it is cut into blocks.

#include "binaural/ImplantEarSimulator.h"
#include "dsp/AnalysisStream.h"
#include "dsp/IirFilter.h"
#include "dsp/StimulationPattern.h"
#include "dsp/SynthesisStream.h"
#include "hearing/FrontEndCompressor.h"
#include "hearing/HearingLossStream.h"
#include "hearing/LevelCalibration.h"
#include "params/SimParams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace phonara {

class ImplantEarStream {
public:
    static constexpr double kLevelToleranceDb = 2.0;

    // `params` read now; `seed` starts the channels' noise (SynthesisStream).
    // `input` and `output`: the calibrations of the sound fed and of the
    // result (see ImplantEarSimulator). `frames`: the residual hearing's
    // (HearingLossStream; by default the whole-sound simulation's).
    ImplantEarStream(const SimParams& params, std::uint32_t rate, ImplantEarSimulator::Settings settings,
                     const LevelCalibration& input, const LevelCalibration& output, std::int32_t seed,
                     HearingLossStream::Frames frames = {});
    ~ImplantEarStream();
    ImplantEarStream(const ImplantEarStream&) = delete;
    ImplantEarStream& operator=(const ImplantEarStream&) = delete;

    // `count` samples in, `count` samples out (out may be in). When `pattern`
    // is given, the frames the ear's n-of-m selection makes within these
    // samples are appended to it (AnalysisStream::process), which allocates;
    // the sound out is the same with or without it.
    void process(const double* in, double* out, std::size_t count, StimulationPattern* pattern = nullptr);

    // Samples by which the result lags the whole-sound result's timing: 0,
    // or the residual hearing's delay.
    std::size_t delay() const { return delay_; }
    std::uint32_t channelCount() const { return analysis_.channelCount(); }

    // ImplantEarSimulator::channelAmplitude with this stream's calibrations,
    // the same numbers up to rounding, with one power a sample instead of
    // six logarithms and powers (its cost dominated the ear's).
    double channelAmplitude(double envelope, std::uint32_t channel) const;

private:
    void processChunk(const double* in, double* out, std::size_t count, StimulationPattern* pattern);

    ImplantEarSimulator ear_;  // the loudness growth and the electrodes' levels
    LevelCalibration input_, output_;
    std::optional<FrontEndCompressor> agc_;
    double agcEnvelope_ = 0.0;
    std::uint32_t rate_;
    std::optional<ChannelLayout> layout_;
    AnalysisStream analysis_;
    SynthesisStream synthesis_;
    std::vector<double> carrierGain_;  // per channel
    // Per channel: envelopes at the base and saturation levels, the current's
    // amplitude at T and at C, and the exponent of the growth in between.
    struct Growth {
        double base = 0.0, saturation = 0.0, atThreshold = 0.0, atComfort = 0.0, exponent = 0.0;
    };
    std::vector<Growth> growth_;
    double relativeBase_ = 0.0;  // s: the base level's amplitude relative to saturation
    double steepness_ = 0.0;
    std::vector<double> envelopes_;    // channel k at k * kChunk
    std::vector<double*> write_;
    std::vector<const double*> read_;
    std::vector<double> heard_, zeros_, acoustic_;
    std::optional<IirFilter> easLowPass_;
    IirFilter::State easState_;
    std::unique_ptr<HearingLossStream> residual_;
    double acousticGain_ = 0.0;
    std::size_t delay_ = 0;
    std::vector<double> delayLine_;  // the electric part's wait, a ring
    std::size_t delayAt_ = 0;
};

}  // namespace phonara
