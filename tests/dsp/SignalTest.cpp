// SPDX-License-Identifier: GPL-3.0-or-later
// Signal and SignalBank: statistics, value semantics and channel ownership.

#include "dsp/Signal.h"
#include "dsp/SignalBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

namespace phonara {
namespace {

TEST(Signal, HoldsZeroedSamplesAtItsRate) {
    const Signal s(5, 20000);
    EXPECT_EQ(s.length(), 5u);
    EXPECT_EQ(s.rate(), 20000u);
    EXPECT_EQ(std::vector<double>(s.samples().begin(), s.samples().end()), std::vector<double>(5, 0.0));
    const Signal taken(std::vector<double>{1, 2, 3}, 44100);
    EXPECT_EQ(taken.length(), 3u);
    EXPECT_EQ(taken.rate(), 44100u);
    EXPECT_EQ(taken[2], 3.0);
}

struct StatsCase {
    const char* name;
    std::vector<double> samples;
    double max, min, mean, sd, energy, meanPower;
};

TEST(Signal, Statistics) {
    const StatsCase cases[] = {
        {"single", {-2.5}, -2.5, -2.5, -2.5, 0.0, 6.25, 6.25},
        {"symmetric", {1, -1, 1, -1}, 1, -1, 0, 1, 4, 1},
        // population form: divided by the length, not length - 1
        {"ramp", {1, 2, 3, 4}, 4, 1, 2.5, std::sqrt(1.25), 30, 7.5},
        {"extremes inside", {0, 5, -7, 2}, 5, -7, 0, std::sqrt(19.5), 78, 19.5},
    };
    for (const StatsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Signal s(c.samples, 1000);
        EXPECT_EQ(s.maxValue(), c.max);
        EXPECT_EQ(s.minValue(), c.min);
        EXPECT_DOUBLE_EQ(s.mean(), c.mean);
        EXPECT_DOUBLE_EQ(s.standardDeviation(), c.sd);
        EXPECT_DOUBLE_EQ(s.energy(), c.energy);
        EXPECT_DOUBLE_EQ(s.meanPower(), c.meanPower);
    }
}

TEST(Signal, AnEmptySignalHasNoEnergyAndUndefinedAverages) {
    const Signal s(0, 20000);
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.energy(), 0.0);
    EXPECT_TRUE(std::isnan(s.mean()));
    EXPECT_TRUE(std::isnan(s.standardDeviation()));
    EXPECT_TRUE(std::isnan(s.meanPower()));
}

TEST(Signal, ExtremesKeepTheFirstOfEqualValuesAndIgnoreNaNAfterTheFirst) {
    // Only a strictly greater (smaller) sample replaces the running value,
    // so a NaN after the first sample never wins.
    const double nan = std::nan("");
    const Signal s(std::vector<double>{0.5, nan, 2.0, nan, -1.0}, 100);
    EXPECT_EQ(s.maxValue(), 2.0);
    EXPECT_EQ(s.minValue(), -1.0);
}

TEST(Signal, CopiesAreIndependent) {
    Signal original(std::vector<double>{1, 2, 3}, 8000);
    Signal copy = original;
    copy[0] = 9;
    EXPECT_EQ(original[0], 1.0);
    EXPECT_EQ(copy.rate(), 8000u);
    original[1] = -4;
    EXPECT_EQ(copy[1], 2.0);
}

TEST(SignalBank, StoresOwnsAndReplacesChannels) {
    SignalBank bank(3);
    EXPECT_EQ(bank.count(), 3u);
    EXPECT_FALSE(bank.hasChannel(0));
    bank.setChannel(1, Signal(std::vector<double>{1, 2}, 1000));
    EXPECT_TRUE(bank.hasChannel(1));
    EXPECT_FALSE(bank.hasChannel(2));
    EXPECT_EQ(bank.channel(1)[1], 2.0);

    bank.channel(1)[0] = 7;  // channels are held, not copied out
    EXPECT_EQ(bank.channel(1)[0], 7.0);
    bank.setChannel(1, Signal(std::vector<double>{5}, 2000));
    EXPECT_EQ(bank.channel(1).length(), 1u);
    EXPECT_EQ(bank.channel(1).rate(), 2000u);

    const SignalBank copy = bank;
    bank.channel(1)[0] = 0;
    EXPECT_EQ(copy.channel(1)[0], 5.0);
}

TEST(SignalBank, IndicesOutsideTheBankAreRefused) {
    SignalBank bank(2);
    EXPECT_THROW(bank.setChannel(2, Signal(1, 1)), std::out_of_range);
    EXPECT_THROW((void)bank.hasChannel(5), std::out_of_range);
    const SignalBank empty(0);
    EXPECT_EQ(empty.count(), 0u);
    EXPECT_THROW((void)empty.channel(0), std::out_of_range);
}

}  // namespace
}  // namespace phonara
