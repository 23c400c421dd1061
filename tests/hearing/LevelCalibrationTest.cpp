// SPDX-License-Identifier: GPL-3.0-or-later
// The presentation level: a sound's RMS heard at a chosen dB SPL.

#include "hearing/LevelCalibration.h"

#include "Tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace phonara {
namespace {

TEST(LevelCalibration, PutsTheSoundsRmsAtThePresentationLevelWhateverItsPeak) {
    struct Case {
        double rms, presentation;
    };
    for (const Case c : {Case{0.3, 65}, Case{0.001, 65}, Case{0.3, 40}, Case{0.05, 80}}) {
        const Signal sound = test::tone(1000, c.rms, 0.5);
        const auto calibration = LevelCalibration::presenting(sound, c.presentation);
        EXPECT_NEAR(calibration.dbSpl(c.rms), c.presentation, 1e-3) << c.rms << " at " << c.presentation;
        EXPECT_NEAR(calibration.rmsAt(c.presentation), c.rms, 1e-4 * c.rms);
        EXPECT_NEAR(calibration.dbSplOfPower(c.rms * c.rms), c.presentation, 1e-3);
        // Half the amplitude is 6 dB softer.
        EXPECT_NEAR(calibration.dbSpl(c.rms / 2), c.presentation - 20 * std::log10(2.0), 1e-3);
    }
    EXPECT_DOUBLE_EQ(LevelCalibration().unitRmsDbSpl(), 65.0);
}

TEST(LevelCalibration, SilenceAndBadLevelsAreHandled) {
    const auto silent = LevelCalibration::presenting(Signal(1000, 20000), 70);
    EXPECT_DOUBLE_EQ(silent.unitRmsDbSpl(), 70.0);
    EXPECT_DOUBLE_EQ(LevelCalibration::presenting(std::vector<double>{}, 50).unitRmsDbSpl(), 50.0);
    EXPECT_TRUE(std::isinf(silent.dbSpl(0.0)));
    EXPECT_THROW(LevelCalibration(NAN), std::invalid_argument);
    EXPECT_THROW(LevelCalibration::presenting(test::tone(500, 0.1, 0.1), INFINITY), std::invalid_argument);
}

}  // namespace
}  // namespace phonara
