// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of the adaptive procedure, fed trial by trial: ask nextSnrDb(),
// present the triplet at that SNR, then record() whether it was right. After
// a right answer the SNR goes down one step, after a wrong one up one step
// (1-up 1-down, the 50 % point); the step is the rule's initial step until
// the rule's number of reversals, its final step after. A value type: copy
// it to try "what if" answers.
//
// A reversal is a trial whose answer differs from the one before (the track
// turns there); its SNR is that trial's SNR. The threshold is the mean of the
// SNRs of the last `reversalsAveraged` reversals made at the final step, and
// its standard deviation the sample standard deviation (n - 1) of the same
// SNRs; with fewer such reversals, all of those there are (at least 2).

#include "listening/AdaptiveRule.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace phonara {

struct TrackEstimate {
    double thresholdDb = 0.0;
    double standardDeviationDb = 0.0;
    int reversalsUsed = 0;
};

class AdaptiveTrack {
public:
    // `rule` must keep its limits (AdaptiveRule::problem() empty); a rule
    // that does not is replaced by the default rule.
    explicit AdaptiveTrack(const AdaptiveRule& rule = AdaptiveRule{});

    const AdaptiveRule& rule() const { return rule_; }
    // The SNR of the next trial (dB). After the last trial, where the next
    // one would have been.
    double nextSnrDb() const { return nextSnrDb_; }
    bool finished() const { return static_cast<int>(snrs_.size()) >= rule_.trials; }
    // Records the answer to the trial at nextSnrDb(). Ignored once finished.
    void record(bool right);

    std::size_t trialCount() const { return snrs_.size(); }
    const std::vector<double>& snrsDb() const { return snrs_; }
    const std::vector<bool>& answers() const { return answers_; }
    // The indices (from 0) of the trials that are reversals, in order.
    const std::vector<std::size_t>& reversals() const { return reversals_; }
    // The step taken after trial `index`.
    double stepAfterDb(std::size_t index) const { return steps_.at(index); }

    // The threshold so far; nothing before two reversals at the final step.
    std::optional<TrackEstimate> estimate() const;

private:
    AdaptiveRule rule_;
    double nextSnrDb_;
    std::vector<double> snrs_;
    std::vector<bool> answers_;
    std::vector<double> steps_;
    std::vector<std::size_t> reversals_;
    std::vector<std::size_t> finalStepReversals_;
};

}  // namespace phonara
