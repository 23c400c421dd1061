// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing/Audiogram.h"

#include <cmath>
#include <stdexcept>

namespace phonara {

namespace {

double interpolateLogFrequency(const std::array<double, 7>& values, double frequencyHz) {
    const auto& f = Audiogram::kFrequenciesHz;
    if (!(frequencyHz > f.front())) return values.front();
    if (frequencyHz >= f.back()) return values.back();
    std::size_t i = 1;
    while (f[i] < frequencyHz) ++i;
    const double t = std::log(frequencyHz / f[i - 1]) / std::log(f[i] / f[i - 1]);
    return values[i - 1] + t * (values[i] - values[i - 1]);
}

}  // namespace

Audiogram::Audiogram(const std::array<double, 7>& thresholdsDbHl) : thresholds_(thresholdsDbHl) {
    for (double t : thresholds_)
        if (!std::isfinite(t)) throw std::invalid_argument("Audiogram: thresholds must be finite");
}

double Audiogram::thresholdDbHl(double frequencyHz) const {
    return interpolateLogFrequency(thresholds_, frequencyHz);
}

double normalThresholdDbSpl(double frequencyHz) {
    static constexpr std::array<double, 7> kIso389_7 = {22.1, 11.4, 4.4, 2.4, -1.3, -5.4, 12.6};
    return interpolateLogFrequency(kIso389_7, frequencyHz);
}

}  // namespace phonara
