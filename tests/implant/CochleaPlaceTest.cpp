// SPDX-License-Identifier: GPL-3.0-or-later
// The published cochlea models against their own papers' numbers.

#include "implant/CochleaPlace.h"

#include <gtest/gtest.h>

#include <cmath>

namespace phonara::cochlea {
namespace {

TEST(CochleaPlace, GreenwoodGivesTheHumanRangeAndItsMidpoint) {
    // Greenwood (1990): about 20 Hz at the apex, 20.7 kHz at the base.
    EXPECT_NEAR(greenwoodFrequency(0.0), 165.4 * 0.12, 1e-9);
    EXPECT_NEAR(greenwoodFrequency(1.0), 20677.0, 1.0);
    EXPECT_NEAR(greenwoodFrequency(0.5), 1710.27, 0.01);
    // Outside the duct the ends hold.
    EXPECT_EQ(greenwoodFrequency(-0.2), greenwoodFrequency(0.0));
    EXPECT_EQ(greenwoodFrequency(1.3), greenwoodFrequency(1.0));
}

TEST(CochleaPlace, SpiralGanglionMapSpansTheOrganOfCortiAndCompressesTheApex) {
    // Stakhovskaya et al. (2007): the fit maps the ganglion's ends onto the
    // organ of Corti's ends, and its apical half onto less than half the
    // organ of Corti (the ganglion stops short of the apex).
    EXPECT_NEAR(organOfCortiPercent(0.0), 0.0, 1e-12);
    EXPECT_NEAR(organOfCortiPercent(100.0), 100.0, 1e-9);
    EXPECT_NEAR(organOfCortiPercent(50.0), 67.875, 1e-9);
    EXPECT_NEAR(spiralGanglionFrequency(0.0), greenwoodFrequency(1.0), 1e-9);
    EXPECT_NEAR(spiralGanglionFrequency(1.0), greenwoodFrequency(0.0), 1e-6);
    // Halfway along the ganglion lies a place deeper along the organ of
    // Corti than halfway, so a lower frequency than Greenwood's midpoint.
    EXPECT_LT(spiralGanglionFrequency(0.5), greenwoodFrequency(0.5));
    for (double s = 0.0; s < 1.0; s += 0.05) EXPECT_GT(spiralGanglionFrequency(s), spiralGanglionFrequency(s + 0.05));
}

TEST(CochleaPlace, EscudeSpiralAndItsInverse) {
    // L(theta) = 2.62 A ln(1 + theta / 235) for a basal turn of A = 9 mm.
    EXPECT_NEAR(escudeLength(0.0, 9.0), 0.0, 1e-12);
    EXPECT_NEAR(escudeLength(360.0, 9.0), 2.62 * 9.0 * std::log(1.0 + 360.0 / 235.0), 1e-12);
    EXPECT_NEAR(escudeLength(360.0, 9.0), 21.905, 0.001);
    EXPECT_NEAR(escudeLength(720.0, 9.0), 33.062, 0.001);
    for (const double angle : {30.0, 180.0, 390.0, 600.0, 900.0})
        EXPECT_NEAR(escudeAngle(escudeLength(angle, 8.5), 8.5), angle, 1e-9);
    // The duct's settable length is reached at the apex angle.
    EXPECT_NEAR(escudeLength(kApexAngleDeg, basalTurnDiameterFor(35.0)), 35.0, 1e-9);
}

}  // namespace
}  // namespace phonara::cochlea
