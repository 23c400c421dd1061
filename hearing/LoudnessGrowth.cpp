// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing/LoudnessGrowth.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace phonara {

LoudnessGrowth::LoudnessGrowth() : LoudnessGrowth(Parameters{}) {}

LoudnessGrowth::LoudnessGrowth(const Parameters& parameters) : parameters_(parameters) {
    if (!std::isfinite(parameters.baseDbSpl) || !std::isfinite(parameters.saturationDbSpl) ||
        !(parameters.baseDbSpl < parameters.saturationDbSpl) || !(parameters.steepness > 0.0) ||
        !std::isfinite(parameters.steepness))
        throw std::invalid_argument("LoudnessGrowth: base < saturation and steepness > 0");
}

// Nogueira et al. (2005), Sec. 2: p = log(1 + rho (v - s)/(m - s)) / log(1 + rho),
// on amplitudes (v, s, m linear, here relative to the saturation amplitude).
double LoudnessGrowth::proportion(double levelDbSpl) const {
    if (!(levelDbSpl > parameters_.baseDbSpl)) return 0.0;
    if (levelDbSpl >= parameters_.saturationDbSpl) return 1.0;
    const double v = std::pow(10.0, (levelDbSpl - parameters_.saturationDbSpl) / 20.0);
    const double s = std::pow(10.0, (parameters_.baseDbSpl - parameters_.saturationDbSpl) / 20.0);
    const double m = 1.0;
    const double rho = parameters_.steepness;
    return std::log1p(rho * (v - s) / (m - s)) / std::log1p(rho);
}

std::optional<double> LoudnessGrowth::currentLevel(double levelDbSpl, const ElectrodeLevels& electrode) const {
    if (!(levelDbSpl > parameters_.baseDbSpl)) return std::nullopt;
    return electrode.threshold + proportion(levelDbSpl) * (electrode.comfort - electrode.threshold);
}

std::vector<double> LoudnessGrowth::currentLevels(const std::vector<double>& envelope,
                                                  const LevelCalibration& calibration,
                                                  const ElectrodeLevels& electrode) const {
    std::vector<double> levels(envelope.size());
    for (std::size_t i = 0; i < envelope.size(); ++i) {
        const auto level = currentLevel(calibration.dbSpl(std::fabs(envelope[i])), electrode);
        levels[i] = level ? *level : std::numeric_limits<double>::quiet_NaN();
    }
    return levels;
}

}  // namespace phonara
