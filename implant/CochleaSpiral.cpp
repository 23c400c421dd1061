// SPDX-License-Identifier: GPL-3.0-or-later
#include "implant/CochleaSpiral.h"

#include "implant/CochleaPlace.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace phonara {

CochleaSpiral::CochleaSpiral(double ductLengthMm)
    : basalTurnDiameterMm_(cochlea::basalTurnDiameterFor(ductLengthMm > 0.0 ? ductLengthMm
                                                                              : ImplantMap::kDefaultDuctLength)) {}

double CochleaSpiral::radiusMm(double angleDeg) const {
    const double theta = std::clamp(angleDeg, 0.0, cochlea::kApexAngleDeg);
    // dL/dtheta of Escude's length, per radian.
    return 2.62 * basalTurnDiameterMm_ / (235.0 + theta) * (180.0 / std::numbers::pi);
}

CochleaSpiral::Point CochleaSpiral::at(double angleDeg) const {
    const double theta = std::clamp(angleDeg, 0.0, cochlea::kApexAngleDeg);
    const double r = radiusMm(theta);
    const double rad = theta * std::numbers::pi / 180.0;
    return {r * std::cos(rad), r * std::sin(rad)};
}

std::vector<CochleaSpiral::Point> CochleaSpiral::outline(double stepDeg) const {
    if (!(stepDeg > 0.0)) stepDeg = 5.0;
    std::vector<Point> points;
    const auto steps = static_cast<int>(std::ceil(cochlea::kApexAngleDeg / stepDeg));
    for (int i = 0; i <= steps; ++i) points.push_back(at(std::min(i * stepDeg, cochlea::kApexAngleDeg)));
    return points;
}

std::vector<CochleaSpiral::Point> CochleaSpiral::contactPoints(const ImplantMap& map) {
    const CochleaSpiral spiral(map.ductLengthMm);
    std::vector<Point> points;
    for (const double angle : map.contactAnglesDeg()) points.push_back(spiral.at(angle));
    return points;
}

}  // namespace phonara
