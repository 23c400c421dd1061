// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/TripletStimulus.h"

#include "listening/TrialSimulation.h"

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
    return mixing::mixAtSnr(speech(triplet), noise_, snrDb, TrialSimulation::mixSeed(seed_, trialIndex)).mixture;
}

Signal TripletStimulus::make(const DigitTriplet& triplet, double snrDb, std::size_t trialIndex,
                             const SimParams* params, const ChannelLayout* layout) const {
    const TrialSimulation simulation(params ? std::optional<SimParams>(*params) : std::nullopt,
                                     layout ? std::optional<ChannelLayout>(*layout) : std::nullopt, std::nullopt,
                                     seed_);
    return simulation.render(mixed(triplet, snrDb, trialIndex), trialIndex).left;
}

}  // namespace phonara
