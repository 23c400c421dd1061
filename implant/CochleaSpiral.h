// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cochlea's spiral seen from above, for drawing an array in it: the duct
// as a plane spiral from the round window (angle 0) to the apex
// (cochlea::kApexAngleDeg), and where each contact of a map lies on it.
//
// The angle along the spiral is the one of Escude et al. (2006) that places
// the contacts (see CochleaPlace.h). The radius follows from the same paper's
// length formula L(theta) = 2.62 A ln(1 + theta / 235): taking each step
// along the duct as r dtheta gives r(theta) = 2.62 A / (235 + theta) x 180/pi
// (theta in degrees, r in mm), a spiral that narrows towards the apex as the
// real one does and whose length from the round window to any angle is
// Escude's within a few per cent (the radial part of each step is left out).
// Coordinates in mm, the modiolus at the origin, the round window on the +x
// axis, angles growing counter-clockwise; y grows upwards.

#include "implant/ImplantMap.h"

#include <vector>

namespace phonara {

class CochleaSpiral {
public:
    struct Point {
        double x = 0.0, y = 0.0;  // mm
    };

    explicit CochleaSpiral(double ductLengthMm = ImplantMap::kDefaultDuctLength);

    double radiusMm(double angleDeg) const;
    Point at(double angleDeg) const;
    // The duct from the round window to the apex, one point every
    // `stepDeg` degrees (> 0), both ends included.
    std::vector<Point> outline(double stepDeg = 5.0) const;
    // The largest distance of the outline from the modiolus (its radius at
    // the round window), for scaling a drawing.
    double extentMm() const { return radiusMm(0.0); }

    // Each contact of `map` (index 0 = contact 1) on the spiral of the map's
    // duct length; a contact outside the duct (before the round window) at
    // the round window.
    static std::vector<Point> contactPoints(const ImplantMap& map);

private:
    double basalTurnDiameterMm_;
};

}  // namespace phonara
