// SPDX-License-Identifier: GPL-3.0-or-later
// The drawn spiral keeps Escude's lengths and puts each contact at its angle.

#include "implant/CochleaPlace.h"
#include "implant/CochleaSpiral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace phonara {
namespace {

double lengthAlong(const CochleaSpiral& spiral, double toDeg) {
    double length = 0.0;
    CochleaSpiral::Point last = spiral.at(0.0);
    for (double a = 0.05; a <= toDeg; a += 0.05) {
        const CochleaSpiral::Point p = spiral.at(a);
        length += std::hypot(p.x - last.x, p.y - last.y);
        last = p;
    }
    return length;
}

TEST(CochleaSpiral, NarrowsToTheApexWithEscudesLengths) {
    for (const double duct : {35.0, 30.0, 40.0}) {
        SCOPED_TRACE(duct);
        const CochleaSpiral spiral(duct);
        const double a = cochlea::basalTurnDiameterFor(duct);
        // The round window on the +x axis, the widest point.
        EXPECT_NEAR(spiral.at(0.0).y, 0.0, 1e-12);
        EXPECT_EQ(spiral.at(0.0).x, spiral.extentMm());
        for (double angle = 10.0; angle <= cochlea::kApexAngleDeg; angle += 10.0)
            ASSERT_LT(spiral.radiusMm(angle), spiral.radiusMm(angle - 10.0)) << angle;
        // A quarter, one and two turns: the length along the drawing is
        // Escude's within 3 % (the radial part of each step is left out).
        for (const double angle : {90.0, 360.0, 720.0})
            EXPECT_NEAR(lengthAlong(spiral, angle) / cochlea::escudeLength(angle, a), 1.0, 0.03) << angle;
        // The whole outline ends at the apex angle.
        const std::vector<CochleaSpiral::Point> outline = spiral.outline(5.0);
        ASSERT_EQ(outline.size(), static_cast<std::size_t>(cochlea::kApexAngleDeg / 5.0) + 1);
        const CochleaSpiral::Point apex = spiral.at(cochlea::kApexAngleDeg);
        EXPECT_EQ(outline.back().x, apex.x);
        EXPECT_EQ(outline.back().y, apex.y);
    }
}

TEST(CochleaSpiral, ContactsSitAtTheirAnglesAndDepths) {
    ImplantMap map;
    map.contacts = 12;
    map.spacingMm = 2.0;
    map.insertion = ImplantMap::Insertion::Angle;
    map.insertionValue = 540.0;
    const std::vector<CochleaSpiral::Point> points = CochleaSpiral::contactPoints(map);
    ASSERT_EQ(points.size(), 12u);
    const CochleaSpiral spiral(map.ductLengthMm);
    const std::vector<double> angles = map.contactAnglesDeg();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double r = std::hypot(points[i].x, points[i].y);
        EXPECT_NEAR(r, spiral.radiusMm(angles[i]), 1e-9);
        double turn = std::atan2(points[i].y, points[i].x) * 180.0 / std::numbers::pi;
        const double expected = std::fmod(angles[i], 360.0);
        turn = std::fmod(turn + 360.0, 360.0);
        EXPECT_NEAR(std::fmod(turn - expected + 540.0, 360.0) - 180.0, 0.0, 1e-6) << i;
    }
    // Contact 1 (the most apical) lies innermost; 540 degrees is 1.5 turns,
    // on the -x axis.
    EXPECT_NEAR(points[0].y, 0.0, 1e-9);
    EXPECT_LT(points[0].x, 0.0);
    EXPECT_LT(std::hypot(points[0].x, points[0].y), std::hypot(points[11].x, points[11].y));
    // A contact outside the cochlea is drawn at the round window.
    map.insertionValue = 10.0;
    const std::vector<CochleaSpiral::Point> shallow = CochleaSpiral::contactPoints(map);
    EXPECT_EQ(shallow.back().x, spiral.at(0.0).x);
}

}  // namespace
}  // namespace phonara
