// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter set: defaults, ranges, and the rules by which setting one
// parameter moves or bounds another.

#include "params/SimParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace phonara {
namespace {

// Every value of a set as doubles, in member order.
std::vector<double> valuesOf(const SimParams& p) {
    return {p.rate.get(),         p.fMin.get(),         p.fMax.get(),
            p.length_ci.get(),    double(p.n_chan_ci.get()), double(p.n_inserted_ch.get()),
            double(p.n_on.get()), p.interact_decay.get(), double(p.envelopeDetection.get()),
            p.synchronization.get(), double(p.eas.get()),  p.cutoff_freq.get(),
            double(p.freq_shift.get())};
}

TEST(SimParams, StartsWithTheDefaults) {
    const SimParams p;
    EXPECT_EQ(valuesOf(p), (std::vector<double>{1800, 300, 8500, 30, 12, 12, 12, 2, 0, 1, 0, 2000, 0}));
    EXPECT_EQ(p.fMax.min(), 500);
    EXPECT_EQ(p.n_inserted_ch.max(), 12u);
    EXPECT_EQ(p.n_on.max(), 12u);
}

// One value given to one parameter of a default set (possibly prepared).
struct RangeCase {
    const char* what;
    std::function<void(SimParams&)> prepare;
    std::function<bool(SimParams&)> set;
    bool accepted;
};

TEST(SimParams, ValuesOutsideTheirRangeAreRefusedAndChangeNothing) {
    const auto none = [](SimParams&) {};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<RangeCase> cases = {
        {"rate 10", none, [](SimParams& p) { return p.rate.set(10); }, true},
        {"rate 10000", none, [](SimParams& p) { return p.rate.set(10000); }, true},
        {"rate 9.99", none, [](SimParams& p) { return p.rate.set(9.99); }, false},
        {"rate 10000.01", none, [](SimParams& p) { return p.rate.set(10000.01); }, false},
        {"rate NaN", none, [nan](SimParams& p) { return p.rate.set(nan); }, false},
        {"fMin 20", none, [](SimParams& p) { return p.fMin.set(20); }, true},
        {"fMin 19", none, [](SimParams& p) { return p.fMin.set(19); }, false},
        {"fMin 9000", none, [](SimParams& p) { return p.fMin.set(9000); }, false},
        {"fMax 400", none, [](SimParams& p) { return p.fMax.set(400); }, false},
        {"fMax 400, fMin low", [](SimParams& p) { p.fMin.set(20); }, [](SimParams& p) { return p.fMax.set(400); },
         false},
        {"fMax 400, EAS on, cutoff low", [](SimParams& p) { p.eas.set(true); p.cutoff_freq.set(20); },
         [](SimParams& p) { return p.fMax.set(400); }, false},
        {"fMax 500", none, [](SimParams& p) { return p.fMax.set(500); }, true},
        {"fMax 1500, EAS off", none, [](SimParams& p) { return p.fMax.set(1500); }, true},
        {"fMax 1500, EAS on", [](SimParams& p) { p.eas.set(true); }, [](SimParams& p) { return p.fMax.set(1500); },
         false},
        {"fMax 2000, EAS on", [](SimParams& p) { p.eas.set(true); }, [](SimParams& p) { return p.fMax.set(2000); },
         true},
        {"fMax below fMin", [](SimParams& p) { p.fMin.set(3000); }, [](SimParams& p) { return p.fMax.set(2999); },
         false},
        {"fMax 10000.5", none, [](SimParams& p) { return p.fMax.set(10000.5); }, false},
        {"length_ci 1", none, [](SimParams& p) { return p.length_ci.set(1); }, true},
        {"length_ci 0.5", none, [](SimParams& p) { return p.length_ci.set(0.5); }, false},
        {"length_ci 31", none, [](SimParams& p) { return p.length_ci.set(31); }, false},
        {"n_chan_ci 0", none, [](SimParams& p) { return p.n_chan_ci.set(0); }, false},
        {"n_chan_ci 51", none, [](SimParams& p) { return p.n_chan_ci.set(51); }, false},
        {"n_chan_ci 50", none, [](SimParams& p) { return p.n_chan_ci.set(50); }, true},
        {"n_inserted_ch 20 of 12", none, [](SimParams& p) { return p.n_inserted_ch.set(20); }, false},
        {"n_inserted_ch 0", none, [](SimParams& p) { return p.n_inserted_ch.set(0); }, false},
        {"n_on 13 of 12", none, [](SimParams& p) { return p.n_on.set(13); }, false},
        {"n_on 0", none, [](SimParams& p) { return p.n_on.set(0); }, false},
        {"n_on 2^32-1", none, [](SimParams& p) { return p.n_on.set(0xFFFFFFFFu); }, false},
        {"interact_decay 0.0001", none, [](SimParams& p) { return p.interact_decay.set(0.0001); }, true},
        {"interact_decay 100", none, [](SimParams& p) { return p.interact_decay.set(100); }, true},
        {"interact_decay 0.00009", none, [](SimParams& p) { return p.interact_decay.set(0.00009); }, false},
        {"interact_decay 100.5", none, [](SimParams& p) { return p.interact_decay.set(100.5); }, false},
        {"envelopeDetection 1", none, [](SimParams& p) { return p.envelopeDetection.set(1); }, true},
        {"envelopeDetection 2", none, [](SimParams& p) { return p.envelopeDetection.set(2); }, false},
        {"synchronization 0", none, [](SimParams& p) { return p.synchronization.set(0); }, true},
        {"synchronization 0.55", none, [](SimParams& p) { return p.synchronization.set(0.55); }, true},
        {"synchronization -0.1", none, [](SimParams& p) { return p.synchronization.set(-0.1); }, false},
        {"synchronization 1.01", none, [](SimParams& p) { return p.synchronization.set(1.01); }, false},
        {"cutoff_freq 19", none, [](SimParams& p) { return p.cutoff_freq.set(19); }, false},
        {"cutoff_freq 5001", none, [](SimParams& p) { return p.cutoff_freq.set(5001); }, false},
        {"eas on", none, [](SimParams& p) { return p.eas.set(true); }, true},
        {"freq_shift on", none, [](SimParams& p) { return p.freq_shift.set(true); }, true},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        SimParams p;
        c.prepare(p);
        const std::vector<double> before = valuesOf(p);
        EXPECT_EQ(c.set(p), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(valuesOf(p), before);
        }
    }
}

TEST(SimParams, RaisingFMinOrCutoffAboveFMaxRaisesFMax) {
    SimParams p;
    ASSERT_TRUE(p.fMax.set(3000));
    EXPECT_TRUE(p.fMin.set(4000));
    EXPECT_EQ(p.fMin.get(), 4000);
    EXPECT_EQ(p.fMax.get(), 4000);
    EXPECT_TRUE(p.fMin.set(1000));  // lowering fMin leaves fMax
    EXPECT_EQ(p.fMax.get(), 4000);

    for (bool eas : {false, true}) {
        SCOPED_TRACE(eas);
        SimParams q;
        ASSERT_TRUE(q.fMax.set(3000));
        q.eas.set(eas);
        EXPECT_TRUE(q.cutoff_freq.set(4500));
        EXPECT_EQ(q.cutoff_freq.get(), 4500);
        EXPECT_EQ(q.fMax.get(), 4500);
        EXPECT_TRUE(q.cutoff_freq.set(100));  // lowering the cutoff leaves fMax
        EXPECT_EQ(q.fMax.get(), 4500);
    }
}

TEST(SimParams, SwitchingEasMovesTheBoundOfFMaxButNotItsValue) {
    SimParams p;
    ASSERT_TRUE(p.fMax.set(1500));
    EXPECT_TRUE(p.eas.set(true));
    EXPECT_EQ(p.fMax.get(), 1500);
    EXPECT_EQ(p.fMax.min(), 2000);
    EXPECT_FALSE(p.fMax.set(1600));
    EXPECT_TRUE(p.eas.set(false));
    EXPECT_EQ(p.fMax.min(), 500);
    ASSERT_TRUE(p.fMin.set(700));
    EXPECT_EQ(p.fMax.min(), 700);
}

TEST(SimParams, LoweringAChannelCountLowersTheCountsBelowIt) {
    SimParams p;
    EXPECT_TRUE(p.n_chan_ci.set(8));
    EXPECT_EQ(p.n_chan_ci.get(), 8u);
    EXPECT_EQ(p.n_inserted_ch.get(), 8u);
    EXPECT_EQ(p.n_on.get(), 8u);
    EXPECT_TRUE(p.n_chan_ci.set(20));  // raising never raises the others
    EXPECT_EQ(p.n_inserted_ch.get(), 8u);
    EXPECT_EQ(p.n_on.get(), 8u);
    EXPECT_EQ(p.n_inserted_ch.max(), 20u);

    EXPECT_TRUE(p.n_inserted_ch.set(5));
    EXPECT_EQ(p.n_on.get(), 5u);
    EXPECT_TRUE(p.n_inserted_ch.set(15));
    EXPECT_EQ(p.n_on.get(), 5u);
    EXPECT_TRUE(p.n_on.set(15));
    EXPECT_FALSE(p.n_chan_ci.set(60));  // refused, and the others stay
    EXPECT_EQ(p.n_inserted_ch.get(), 15u);
    EXPECT_EQ(p.n_on.get(), 15u);
}

TEST(SimParams, CopiesAreIndependentAndFollowTheirOwnRules) {
    SimParams original;
    original.eas.set(true);
    original.synchronization.set(0.25);

    SimParams copy(original);
    EXPECT_EQ(valuesOf(copy), valuesOf(original));
    EXPECT_TRUE(copy.n_chan_ci.set(4));
    EXPECT_EQ(copy.n_on.get(), 4u);
    EXPECT_EQ(original.n_chan_ci.get(), 12u);
    EXPECT_EQ(original.n_on.get(), 12u);
    // fMax's bound reads the copy's own EAS switch and cutoff.
    copy.eas.set(false);
    EXPECT_TRUE(copy.fMax.set(1000));
    EXPECT_FALSE(original.fMax.set(1000));

    SimParams assigned;
    assigned = copy;
    EXPECT_EQ(valuesOf(assigned), valuesOf(copy));
    EXPECT_TRUE(assigned.cutoff_freq.set(4000));
    EXPECT_EQ(assigned.fMax.get(), 4000);
    EXPECT_EQ(copy.fMax.get(), 1000);
    EXPECT_EQ(copy.cutoff_freq.get(), 2000);

    const std::vector<double> before = valuesOf(assigned);
    auto& self = assigned;
    assigned = self;
    EXPECT_EQ(valuesOf(assigned), before);
}

TEST(SimParams, DescribesItsChoicesForTheSummary) {
    SimParams p;
    EXPECT_EQ(p.envelopeDetectionName(), "Hilbert + FIR");
    EXPECT_EQ(p.easText(), "No");
    EXPECT_EQ(p.freqShiftText(), "No");
    p.envelopeDetection.set(1);
    p.eas.set(true);
    p.freq_shift.set(true);
    EXPECT_EQ(p.envelopeDetectionName(), "Rect-LP + IIR");
    EXPECT_EQ(p.easText(), "S\xC3\xAD");
    EXPECT_EQ(p.freqShiftText(), "S\xC3\xAD");
}

}  // namespace
}  // namespace phonara
