// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/AdaptiveTrack.h"

#include "i18n/Translate.h"

#include <algorithm>
#include <cmath>

namespace phonara {

std::optional<std::string> AdaptiveRule::problem() const {
    const auto finiteIn = [](double v, double lo, double hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    if (!finiteIn(minSnrDb, -60.0, 60.0) || !finiteIn(maxSnrDb, -60.0, 60.0) || minSnrDb >= maxSnrDb)
        return translate("Les limites du RSB doivent être comprises entre -60 et 60 dB, la plus basse en premier.");
    if (!finiteIn(startSnrDb, minSnrDb, maxSnrDb))
        return translate("Le RSB de départ doit être compris entre les limites du RSB.");
    if (!finiteIn(initialStepDb, 0.1, 20.0) || !finiteIn(finalStepDb, 0.1, 20.0))
        return translate("Les pas doivent être compris entre 0,1 et 20 dB.");
    if (reversalsBeforeFinalStep < 0 || reversalsBeforeFinalStep > kMaxTrials)
        return translate("Le nombre d'inversions avant le pas final est hors limites.");
    if (trials < 1 || trials > kMaxTrials) return translate("Le nombre d'essais doit être compris entre 1 et 500.");
    if (reversalsAveraged < 2 || reversalsAveraged > kMaxTrials || reversalsAveraged % 2 != 0)
        return translate("Le nombre d'inversions moyennées doit être pair, 2 au moins.");
    return std::nullopt;
}

AdaptiveTrack::AdaptiveTrack(const AdaptiveRule& rule)
    : rule_(rule.problem() ? AdaptiveRule{} : rule), nextSnrDb_(rule_.startSnrDb) {}

void AdaptiveTrack::record(bool right) {
    if (finished()) return;
    const std::size_t index = snrs_.size();
    snrs_.push_back(nextSnrDb_);
    answers_.push_back(right);
    // The step in force when this trial was presented decides whether a
    // reversal here counts towards the threshold.
    const bool atFinalStep = static_cast<int>(reversals_.size()) >= rule_.reversalsBeforeFinalStep;
    if (index > 0 && answers_[index] != answers_[index - 1]) {
        reversals_.push_back(index);
        if (atFinalStep) finalStepReversals_.push_back(index);
    }
    const double step = static_cast<int>(reversals_.size()) < rule_.reversalsBeforeFinalStep ? rule_.initialStepDb
                                                                                             : rule_.finalStepDb;
    steps_.push_back(step);
    nextSnrDb_ = std::clamp(nextSnrDb_ + (right ? -step : step), rule_.minSnrDb, rule_.maxSnrDb);
}

std::optional<TrackEstimate> AdaptiveTrack::estimate() const {
    if (finalStepReversals_.size() < 2) return std::nullopt;
    const std::size_t n = std::min(finalStepReversals_.size(), static_cast<std::size_t>(rule_.reversalsAveraged));
    double sum = 0.0;
    for (std::size_t i = finalStepReversals_.size() - n; i < finalStepReversals_.size(); ++i)
        sum += snrs_[finalStepReversals_[i]];
    const double mean = sum / static_cast<double>(n);
    double squares = 0.0;
    for (std::size_t i = finalStepReversals_.size() - n; i < finalStepReversals_.size(); ++i) {
        const double d = snrs_[finalStepReversals_[i]] - mean;
        squares += d * d;
    }
    TrackEstimate estimate;
    estimate.thresholdDb = mean;
    estimate.standardDeviationDb = std::sqrt(squares / static_cast<double>(n - 1));
    estimate.reversalsUsed = static_cast<int>(n);
    return estimate;
}

}  // namespace phonara
