// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/SentenceStimulus.h"

#include "dsp/WorkingRate.h"
#include "i18n/Translate.h"
#include "listening/TrialSimulation.h"
#include "metrics/MetricError.h"
#include "metrics/NoiseMixer.h"
#include "metrics/SpeechShapedNoise.h"

#include <cmath>

namespace phonara {

namespace {

double rmsOf(const Signal& s) { return s.length() == 0 ? 0.0 : std::sqrt(s.meanPower()); }

}  // namespace

SentenceStimulus::SentenceStimulus(const std::vector<Signal>& sentences, std::uint64_t seed) : seed_(seed) {
    if (sentences.empty()) throw MetricError(translate("la liste ne contient aucune phrase"));
    double meanRms = 0.0;
    for (std::size_t s = 0; s < sentences.size(); ++s) {
        const double rms = rmsOf(sentences[s]);
        if (!(rms > 0.0) || !std::isfinite(rms))
            throw MetricError(formatText(translate("l'enregistrement de la phrase %zu est silencieux"), s + 1));
        meanRms += rms / static_cast<double>(sentences.size());
    }
    std::vector<double> joined;
    for (const Signal& sentence : sentences) {
        const double gain = meanRms / rmsOf(sentence);
        Signal scaled(sentence.length(), kWorkingRate);
        for (std::size_t i = 0; i < scaled.length(); ++i) scaled[i] = sentence[i] * gain;
        joined.insert(joined.end(), scaled.samples().begin(), scaled.samples().end());
        sentences_.push_back(std::move(scaled));
    }
    noise_ = mixing::speechShapedNoise(Signal(joined, kWorkingRate),
                                       static_cast<std::uint32_t>(kNoiseSeconds * kWorkingRate), seed);
}

Signal SentenceStimulus::mixed(std::size_t sentence, double snrDb, std::size_t trialIndex) const {
    return mixing::mixAtSnr(sentences_.at(sentence), noise_, snrDb, TrialSimulation::mixSeed(seed_, trialIndex))
        .mixture;
}

}  // namespace phonara
