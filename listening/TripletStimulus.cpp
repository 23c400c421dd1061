// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/TripletStimulus.h"

#include "dsp/BlockProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/WorkingRate.h"
#include "i18n/Translate.h"
#include "metrics/MetricError.h"
#include "metrics/NoiseMixer.h"
#include "metrics/SpeechShapedNoise.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace phonara {

namespace {

double rmsOf(const Signal& s) { return s.length() == 0 ? 0.0 : std::sqrt(s.meanPower()); }

// SplitMix64's finaliser: a trial's own seed from the run's seed and its number.
std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t index) {
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ull * (index + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

void scaleToPeak(Signal& s, double peak) {
    double top = 0.0;
    for (const double x : s.samples()) top = std::max(top, std::abs(x));
    if (!(top > 0.0)) return;
    const double gain = peak / top;
    for (std::size_t i = 0; i < s.length(); ++i) s[i] *= gain;
}

}  // namespace

TripletStimulus::TripletStimulus(const std::array<Signal, 10>& digits, std::uint64_t seed) : seed_(seed) {
    double meanRms = 0.0;
    for (std::size_t d = 0; d < digits.size(); ++d) {
        const double rms = rmsOf(digits[d]);
        if (!(rms > 0.0) || !std::isfinite(rms))
            throw MetricError(formatText(translate("l'enregistrement du chiffre %zu est silencieux"), d));
        meanRms += rms / 10.0;
    }
    std::vector<double> joined;
    for (std::size_t d = 0; d < digits.size(); ++d) {
        const double gain = meanRms / rmsOf(digits[d]);
        Signal scaled(digits[d].length(), kWorkingRate);
        for (std::size_t i = 0; i < scaled.length(); ++i) scaled[i] = digits[d][i] * gain;
        joined.insert(joined.end(), scaled.samples().begin(), scaled.samples().end());
        digits_[d] = std::move(scaled);
    }
    noise_ = mixing::speechShapedNoise(Signal(joined, kWorkingRate),
                                       static_cast<std::uint32_t>(kNoiseSeconds * kWorkingRate), seed);
}

Signal TripletStimulus::speech(const DigitTriplet& triplet) const {
    const auto gap = static_cast<std::size_t>(std::lround(kDigitGapSeconds * kWorkingRate));
    std::vector<double> out;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) out.insert(out.end(), gap, 0.0);
        const Signal& digit = digits_[triplet.digits[i] % 10];
        out.insert(out.end(), digit.samples().begin(), digit.samples().end());
    }
    return Signal(out, kWorkingRate);
}

Signal TripletStimulus::mixed(const DigitTriplet& triplet, double snrDb, std::size_t trialIndex) const {
    return mixing::mixAtSnr(speech(triplet), noise_, snrDb, mixSeed(seed_, trialIndex)).mixture;
}

Signal TripletStimulus::make(const DigitTriplet& triplet, double snrDb, std::size_t trialIndex,
                             const SimParams* params, const ChannelLayout* layout) const {
    Signal mix = mixed(triplet, snrDb, trialIndex);
    if (params == nullptr) {
        scaleToPeak(mix, kPeak);
        return mix;
    }
    // The engine's generator takes seeds 1 .. 2^31 - 2.
    const auto noiseSeed = static_cast<std::int32_t>(1 + mixSeed(seed_ ^ 0x5eed, trialIndex) % 2147483646ull);
    NoiseGenerator noise(noiseSeed);
    const BlockProcessor processor(*params, kWorkingRate, layout);
    std::optional<Signal> out = processor.process(std::move(mix), noise);
    return out ? std::move(*out) : Signal();
}

}  // namespace phonara
