// SPDX-License-Identifier: GPL-3.0-or-later
// The adaptive rule: tracks worked out by hand (SNRs, reversals, steps,
// threshold), the SNR limits, the rule's own limits, and simulated listeners
// whose 50 % point is known.

#include "listening/AdaptiveTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace phonara {
namespace {

struct HandTrack {
    std::string name;
    AdaptiveRule rule;
    std::string answers;  // 'R' right, 'W' wrong
    std::vector<double> snrs;
    std::vector<std::size_t> reversals;
    std::vector<double> steps;
    bool hasEstimate;
    double threshold;
    double sd;
};

AdaptiveRule ruleWith(int reversalsAveraged, double minSnr = -30.0) {
    AdaptiveRule rule;
    rule.reversalsAveraged = reversalsAveraged;
    rule.minSnrDb = minSnr;
    return rule;
}

TEST(AdaptiveTrack, FollowsHandWorkedTracks) {
    const std::vector<HandTrack> tracks = {
        // 4 dB steps until the second reversal (trial 4), 2 dB after; only
        // reversals presented at 2 dB (trials 6 and 7) make the threshold.
        {"two final reversals", AdaptiveRule{}, "RRWWRRWR", {0, -4, -8, -4, 0, -2, -4, -2}, {2, 4, 6, 7},
         {4, 4, 4, 4, 2, 2, 2, 2}, true, -3.0, std::sqrt(2.0)},
        // Three final reversals (-2, 0, -2): all three when six may be
        // averaged, the last two when two are.
        {"fewer than asked", AdaptiveRule{}, "RRWWRWRWW", {0, -4, -8, -4, 0, -2, 0, -2, 0}, {2, 4, 5, 6, 7},
         {4, 4, 4, 4, 2, 2, 2, 2, 2}, true, -4.0 / 3.0, std::sqrt(4.0 / 3.0)},
        {"last two only", ruleWith(2), "RRWWRWRWW", {0, -4, -8, -4, 0, -2, 0, -2, 0}, {2, 4, 5, 6, 7},
         {4, 4, 4, 4, 2, 2, 2, 2, 2}, true, -1.0, std::sqrt(2.0)},
        // Held at the lower limit: no reversal, no threshold.
        {"clamped", ruleWith(6, -6.0), "RRRR", {0, -4, -6, -6}, {}, {4, 4, 4, 4}, false, 0, 0},
        // One reversal at the final step is not enough for a threshold.
        {"one final reversal", AdaptiveRule{}, "RWRW", {0, -4, 0, -2}, {1, 2, 3}, {4, 4, 2, 2}, false, 0, 0},
    };
    for (const HandTrack& hand : tracks) {
        SCOPED_TRACE(hand.name);
        AdaptiveTrack track(hand.rule);
        for (const char answer : hand.answers) track.record(answer == 'R');
        ASSERT_EQ(track.trialCount(), hand.answers.size());
        EXPECT_EQ(track.snrsDb(), hand.snrs);
        EXPECT_EQ(track.reversals(), hand.reversals);
        for (std::size_t i = 0; i < hand.steps.size(); ++i) EXPECT_EQ(track.stepAfterDb(i), hand.steps[i]) << i;
        const auto estimate = track.estimate();
        ASSERT_EQ(estimate.has_value(), hand.hasEstimate);
        if (estimate) {
            EXPECT_NEAR(estimate->thresholdDb, hand.threshold, 1e-12);
            EXPECT_NEAR(estimate->standardDeviationDb, hand.sd, 1e-12);
        }
    }
}

TEST(AdaptiveTrack, StopsAfterTheRulesTrialCount) {
    AdaptiveRule rule;
    rule.trials = 3;
    AdaptiveTrack track(rule);
    for (int i = 0; i < 5; ++i) track.record(true);
    EXPECT_TRUE(track.finished());
    EXPECT_EQ(track.trialCount(), 3u);
    // Where a fourth trial would have been.
    EXPECT_EQ(track.nextSnrDb(), -12.0);
}

TEST(AdaptiveRule, RefusesSettingsOutsideItsLimits) {
    EXPECT_FALSE(AdaptiveRule{}.problem());
    const std::vector<std::pair<std::string, void (*)(AdaptiveRule&)>> cases = {
        {"odd reversal count", [](AdaptiveRule& r) { r.reversalsAveraged = 5; }},
        {"zero reversals", [](AdaptiveRule& r) { r.reversalsAveraged = 0; }},
        {"no trials", [](AdaptiveRule& r) { r.trials = 0; }},
        {"too many trials", [](AdaptiveRule& r) { r.trials = AdaptiveRule::kMaxTrials + 1; }},
        {"zero step", [](AdaptiveRule& r) { r.finalStepDb = 0.0; }},
        {"NaN step", [](AdaptiveRule& r) { r.initialStepDb = std::nan(""); }},
        {"start outside limits", [](AdaptiveRule& r) { r.startSnrDb = 31.0; }},
        {"limits reversed", [](AdaptiveRule& r) { std::swap(r.minSnrDb, r.maxSnrDb); }},
        {"negative reversals before final", [](AdaptiveRule& r) { r.reversalsBeforeFinalStep = -1; }},
    };
    for (const auto& [name, spoil] : cases) {
        AdaptiveRule rule;
        spoil(rule);
        EXPECT_TRUE(rule.problem()) << name;
        // A track never runs on such a rule.
        EXPECT_EQ(AdaptiveTrack(rule).rule(), AdaptiveRule{}) << name;
    }
}

// A listener whose chance of getting a triplet right is a logistic function
// of the SNR, 50 % at `thresholdDb`, with a slope of 18 %/dB there (a typical
// triplet intelligibility function).
class SimulatedListener {
public:
    SimulatedListener(double thresholdDb, std::uint64_t seed) : threshold_(thresholdDb), engine_(seed) {}
    bool answer(double snrDb) {
        const double p = 1.0 / (1.0 + std::exp(-kSlope * (snrDb - threshold_)));
        return std::generate_canonical<double, 53>(engine_) < p;
    }

private:
    static constexpr double kSlope = 4.0 * 0.18;  // the logistic's derivative at 50 % is slope / 4
    double threshold_;
    std::mt19937_64 engine_;
};

TEST(AdaptiveTrack, FindsTheFiftyPercentPointOfSimulatedListeners) {
    for (const double trueThreshold : {-10.0, -6.5, -2.0, 3.0}) {
        int close = 0;
        std::string thresholds;
        for (std::uint64_t run = 0; run < 10; ++run) {
            SimulatedListener listener(trueThreshold, 1000 + run);
            AdaptiveTrack track;
            while (!track.finished()) track.record(listener.answer(track.nextSnrDb()));
            const auto estimate = track.estimate();
            ASSERT_TRUE(estimate);
            thresholds += " " + std::to_string(estimate->thresholdDb);
            if (std::abs(estimate->thresholdDb - trueThreshold) <= 1.5) ++close;
        }
        EXPECT_GE(close, 9) << "true threshold " << trueThreshold << ", estimates" << thresholds;
    }
}

}  // namespace
}  // namespace phonara
