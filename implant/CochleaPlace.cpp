// SPDX-License-Identifier: GPL-3.0-or-later
#include "implant/CochleaPlace.h"

#include <algorithm>
#include <cmath>

namespace phonara::cochlea {

double greenwoodFrequency(double xFromApex) {
    constexpr double kA = 165.4, ka = 2.1, kk = 0.88;
    const double x = std::clamp(xFromApex, 0.0, 1.0);
    return kA * (std::pow(10.0, ka * x) - kk);
}

double organOfCortiPercent(double sgPercent) {
    const double s = std::clamp(sgPercent, 0.0, 100.0);
    return -5.7e-5 * s * s * s + 0.0014 * s * s + 1.43 * s;
}

double spiralGanglionFrequency(double sgFromBase) {
    const double oc = organOfCortiPercent(100.0 * sgFromBase) / 100.0;
    return greenwoodFrequency(1.0 - oc);
}

double escudeLength(double angleDeg, double basalTurnDiameterMm) {
    return 2.62 * basalTurnDiameterMm * std::log(1.0 + angleDeg / 235.0);
}

double escudeAngle(double lengthMm, double basalTurnDiameterMm) {
    return 235.0 * (std::exp(lengthMm / (2.62 * basalTurnDiameterMm)) - 1.0);
}

double basalTurnDiameterFor(double ductLengthMm) {
    return ductLengthMm / (2.62 * std::log(1.0 + kApexAngleDeg / 235.0));
}

}  // namespace phonara::cochlea
