// SPDX-License-Identifier: GPL-3.0-or-later
// Loudness growth for electrical stimulation against the logarithmic formula.

#include "hearing/LoudnessGrowth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace phonara {
namespace {

// The formula on absolute amplitudes, as published (v, s, m linear).
double published(double levelDbSpl, double baseDbSpl, double saturationDbSpl, double rho) {
    const double v = std::pow(10.0, levelDbSpl / 20), s = std::pow(10.0, baseDbSpl / 20),
                 m = std::pow(10.0, saturationDbSpl / 20);
    return std::log(1 + rho * (v - s) / (m - s)) / std::log(1 + rho);
}

TEST(LoudnessGrowth, FollowsTheLogarithmicMapInsideTheInputRange) {
    const LoudnessGrowth growth;  // 25..65 dB SPL, rho 416.2
    for (double level : {26.0, 35.0, 45.0, 55.0, 60.0, 64.9})
        EXPECT_NEAR(growth.proportion(level), published(level, 25, 65, 416.2), 1e-12) << level;
    // A worked point: halfway in dB is far more than halfway in current.
    EXPECT_NEAR(growth.proportion(45), 0.6065, 1e-4);
    const LoudnessGrowth gentle({.baseDbSpl = 30, .saturationDbSpl = 70, .steepness = 20});
    for (double level : {40.0, 50.0, 60.0})
        EXPECT_NEAR(gentle.proportion(level), published(level, 30, 70, 20), 1e-12) << level;
    EXPECT_LT(gentle.proportion(50), growth.proportion(45));  // less steep, less compressive
}

TEST(LoudnessGrowth, NothingBelowTheRangeComfortAboveIt) {
    const LoudnessGrowth growth;
    const ElectrodeLevels electrode{.threshold = 100, .comfort = 180};
    EXPECT_FALSE(growth.currentLevel(20, electrode));
    EXPECT_FALSE(growth.currentLevel(25, electrode));
    EXPECT_DOUBLE_EQ(*growth.currentLevel(65, electrode), 180);
    EXPECT_DOUBLE_EQ(*growth.currentLevel(95, electrode), 180);
    EXPECT_NEAR(*growth.currentLevel(25.001, electrode), 100, 0.1);

    const LevelCalibration calibration(100.0);
    const auto levels = growth.currentLevels(
        {0.0, calibration.rmsAt(20), calibration.rmsAt(45), -calibration.rmsAt(45), calibration.rmsAt(90)},
        calibration, electrode);
    EXPECT_TRUE(std::isnan(levels[0]));
    EXPECT_TRUE(std::isnan(levels[1]));
    EXPECT_NEAR(levels[2], 100 + 80 * published(45, 25, 65, 416.2), 1e-9);
    EXPECT_EQ(levels[3], levels[2]);  // an envelope's sign is no level
    EXPECT_DOUBLE_EQ(levels[4], 180);
}

TEST(LoudnessGrowth, AnElectrodeSetLouderComesOutLouderByThatAmount) {
    const LoudnessGrowth growth;
    const ElectrodeLevels base{.threshold = 100, .comfort = 180};
    const ElectrodeLevels louder{.threshold = 110, .comfort = 190};
    const ElectrodeLevels softer{.threshold = 95, .comfort = 175};
    for (double level : {30.0, 45.0, 60.0, 80.0}) {
        EXPECT_NEAR(*growth.currentLevel(level, louder) - *growth.currentLevel(level, base), 10, 1e-9) << level;
        EXPECT_NEAR(*growth.currentLevel(level, softer) - *growth.currentLevel(level, base), -5, 1e-9) << level;
    }
}

TEST(LoudnessGrowth, RefusesAnEmptyRangeOrFlatGrowth) {
    using P = LoudnessGrowth::Parameters;
    for (const P p : {P{.baseDbSpl = 65, .saturationDbSpl = 65}, P{.baseDbSpl = 70, .saturationDbSpl = 60},
                      P{.steepness = 0}, P{.baseDbSpl = NAN}})
        EXPECT_THROW(LoudnessGrowth{p}, std::invalid_argument);
}

}  // namespace
}  // namespace phonara
