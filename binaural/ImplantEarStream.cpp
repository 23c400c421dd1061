// SPDX-License-Identifier: GPL-3.0-or-later
#include "binaural/ImplantEarStream.h"

#include "dsp/ButterworthLowPass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace phonara {

namespace {

// Offline sound comes in blocks of thousands of samples: chunks this long
// let the analysis and the synthesis share their channels with a helper
// thread (they do from about a thousand samples on); live listening's blocks
// are shorter and stay on the calling thread.
constexpr std::size_t kChunk = 4096;

std::optional<ChannelLayout> layoutOf(const std::optional<ImplantMap>& map, const SimParams& params) {
    if (!map) return std::nullopt;
    return map->layout(params);
}

}  // namespace

ImplantEarStream::ImplantEarStream(const SimParams& params, std::uint32_t rate,
                                   ImplantEarSimulator::Settings settings, const LevelCalibration& input,
                                   const LevelCalibration& output, std::int32_t seed, HearingLossStream::Frames frames)
    : ear_(params, rate, settings),
      input_(input),
      output_(output),
      rate_(rate),
      layout_(layoutOf(settings.map, params)),
      analysis_(params, rate, layout_ ? &*layout_ : nullptr),
      synthesis_(params, rate, seed, layout_ ? &*layout_ : nullptr) {
    if (settings.agc) agc_.emplace(*settings.agc);
    const std::uint32_t m = analysis_.channelCount();
    // What a channel's band filter and carrier pass on average: a unit-power
    // carrier (noise, pulses matched to the noise's power, or their mix
    // weighted by synchronization, uncorrelated) through the filter has the
    // power of the filter's taps' energy. An envelope of amplitude a should
    // sound as a sine of that amplitude, a power of a^2 / 2.
    const double s = params.synchronization.get();
    const double carrierPower = s * s + (1.0 - s) * (1.0 - s);
    carrierGain_.assign(m, 0.0);
    for (std::uint32_t c = 0; c < m; ++c) {
        const auto& filter = synthesis_.stage().channelFilter(c);
        double energy = 0.0;
        for (double h : filter.taps()) energy += h * h;
        const double power = carrierPower * energy;
        carrierGain_[c] = power > 0.0 ? 1.0 / (SynthesisStream::kElectricGain * std::sqrt(2.0 * power)) : 0.0;
    }
    // The loudness growth of ImplantEarSimulator::channelAmplitude, folded:
    // an envelope e is heard at L = in + 20 log10(e r) dB SPL (r its RMS per
    // unit); between the base and saturation levels the proportion is
    // p = log(1 + rho (v - s) / (1 - s)) / log(1 + rho), v = e / e_sat, and
    // the amplitude 10^((65 + T + p (C - T) - out) / 20) sqrt(2) is then
    // A_T (1 + rho (v - s) / (1 - s))^g with g = (C - T) ln 10 / (20 log(1 + rho)).
    const LoudnessGrowth::Parameters& lg = settings.growth;
    const double perUnit = ear_.envelopeToRms();
    steepness_ = lg.steepness;
    relativeBase_ = std::pow(10.0, (lg.baseDbSpl - lg.saturationDbSpl) / 20.0);
    growth_.resize(m);
    for (std::uint32_t c = 0; c < m; ++c) {
        const ElectrodeLevels& e = ear_.electrodeLevels().at(c);
        Growth& g = growth_[c];
        g.base = input.rmsAt(lg.baseDbSpl) / perUnit;
        g.saturation = input.rmsAt(lg.saturationDbSpl) / perUnit;
        g.atThreshold = output.rmsAt(ImplantEarSimulator::kComfortDbSpl + e.threshold) * std::numbers::sqrt2;
        g.atComfort = output.rmsAt(ImplantEarSimulator::kComfortDbSpl + e.comfort) * std::numbers::sqrt2;
        g.exponent = (e.comfort - e.threshold) * std::numbers::ln10 / (20.0 * std::log1p(lg.steepness));
    }
    envelopes_.assign(std::size_t{m} * kChunk, 0.0);
    for (std::uint32_t k = 0; k < m; ++k) {
        write_.push_back(envelopes_.data() + std::size_t{k} * kChunk);
        read_.push_back(envelopes_.data() + std::size_t{k} * kChunk);
    }
    heard_.assign(kChunk, 0.0);
    zeros_.assign(kChunk, 0.0);
    acoustic_.assign(kChunk, 0.0);
    if (params.eas.get()) {
        easLowPass_.emplace(ButterworthLowPass(2, rate, params.cutoff_freq.get()));
        easState_ = easLowPass_->makeState();
        acousticGain_ = std::pow(10.0, (input.unitRmsDbSpl() - output.unitRmsDbSpl()) / 20.0);
        if (settings.residualHearing) {
            residual_ = std::make_unique<HearingLossStream>(*settings.residualHearing, rate, input, false, frames);
            delay_ = residual_->delay();
        }
    }
    delayLine_.assign(delay_, 0.0);
}

ImplantEarStream::~ImplantEarStream() = default;

double ImplantEarStream::channelAmplitude(double envelope, std::uint32_t channel) const {
    const Growth& g = growth_[channel];
    if (!(envelope > g.base)) return 0.0;
    if (envelope >= g.saturation)
        return g.atComfort * (1.0 + ImplantEarSimulator::kAboveComfortRise * (1.0 - g.saturation / envelope));
    const double v = envelope / g.saturation;
    return g.atThreshold * std::pow(1.0 + steepness_ * (v - relativeBase_) / (1.0 - relativeBase_), g.exponent);
}

void ImplantEarStream::process(const double* in, double* out, std::size_t count, StimulationPattern* pattern) {
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kChunk, count - done);
        processChunk(in + done, out + done, n, pattern);
        done += n;
    }
}

void ImplantEarStream::processChunk(const double* in, double* out, std::size_t count,
                                    StimulationPattern* pattern) {
    std::copy(in, in + count, heard_.begin());
    if (easLowPass_) easLowPass_->processBlock(easState_, in, acoustic_.data(), count);  // before out overwrites in
    if (agc_) agc_->processBlock(heard_.data(), count, rate_, input_, agcEnvelope_);
    analysis_.process(heard_.data(), count, write_.data(), pattern);
    for (std::uint32_t c = 0; c < analysis_.channelCount(); ++c) {
        double* e = write_[c];
        const double gain = carrierGain_[c];
        for (std::size_t t = 0; t < count; ++t) e[t] = channelAmplitude(e[t], c) * gain;
    }
    // No acoustic part from the synthesis: EAS is added below at its own level.
    synthesis_.process(read_.data(), zeros_.data(), count, out);
    if (!easLowPass_) return;
    if (residual_) {
        residual_->process(acoustic_.data(), acoustic_.data(), count);
        const std::size_t ring = delayLine_.size();
        for (std::size_t t = 0; t < count; ++t) {
            // The ring holds the last delay_ electric samples.
            const double late = delayLine_[delayAt_];
            delayLine_[delayAt_] = out[t];
            delayAt_ = delayAt_ + 1 == ring ? 0 : delayAt_ + 1;
            out[t] = late;
        }
    }
    for (std::size_t t = 0; t < count; ++t) out[t] += acoustic_[t] * acousticGain_;
}

}  // namespace phonara
