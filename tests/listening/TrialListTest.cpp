// SPDX-License-Identifier: GPL-3.0-or-later
// The trial list: repeatable from its seed, and built within its constraints;
// the triplet scoring.

#include "listening/TrialList.h"

#include "listening/AdaptiveRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace phonara {
namespace {

// Worked out once; a change means lists made before no longer repeat.
const std::string kSeedOneStart = "874613812";

TEST(TrialList, TheSameSeedGivesTheSameList) {
    EXPECT_EQ(makeTrialList(42, 24), makeTrialList(42, 24));
    EXPECT_NE(makeTrialList(42, 24), makeTrialList(43, 24));
    // A longer list starts as the shorter one does.
    const auto longer = makeTrialList(42, 60);
    const auto shorter = makeTrialList(42, 24);
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), longer.begin()));
    // Fixed across machines and libraries: the first triplets of seed 1.
    const auto first = makeTrialList(1, 3);
    EXPECT_EQ(first[0].text() + first[1].text() + first[2].text(), kSeedOneStart);
}

TEST(TrialList, KeepsItsConstraintsAndUsesEveryDigit) {
    const auto list = makeTrialList(7, AdaptiveRule::kMaxTrials);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(AdaptiveRule::kMaxTrials));
    std::array<int, 10> counts{};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto& d = list[i].digits;
        EXPECT_TRUE(d[0] != d[1] && d[1] != d[2] && d[0] != d[2]) << list[i].text();
        if (i > 0) {
            EXPECT_NE(list[i], list[i - 1]) << i;
        }
        for (const auto digit : d) {
            ASSERT_LT(digit, 10);
            ++counts[digit];
        }
    }
    // 1500 digits, 150 expected of each.
    for (int digit = 0; digit < 10; ++digit) EXPECT_GT(counts[static_cast<std::size_t>(digit)], 100) << digit;
    EXPECT_EQ(makeTrialList(7, 100000).size(), static_cast<std::size_t>(AdaptiveRule::kMaxTrials));
}

TEST(DigitTriplet, ScoresRightOnlyWithAllThreeDigitsInPlace) {
    const DigitTriplet stimulus = *DigitTriplet::parse("358");
    for (const auto& [answer, right] : std::vector<std::pair<std::string, bool>>{
             {"358", true}, {"35", false}, {"853", false}, {"3580", false}, {"", false}, {"359", false}})
        EXPECT_EQ(tripletRight(stimulus, answer), right) << answer;
    for (const char* bad : {"", "12", "1234", "1a2", " 12"}) EXPECT_FALSE(DigitTriplet::parse(bad)) << bad;
}

}  // namespace
}  // namespace phonara
