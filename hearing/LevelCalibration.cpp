// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing/LevelCalibration.h"

#include <cmath>
#include <stdexcept>

namespace phonara {

LevelCalibration::LevelCalibration(double unitRmsDbSpl) : unitRmsDbSpl_(unitRmsDbSpl) {
    if (!std::isfinite(unitRmsDbSpl)) throw std::invalid_argument("LevelCalibration: level must be finite");
}

double rootMeanSquare(const double* samples, std::size_t count) {
    if (count == 0) return 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < count; ++i) sum += samples[i] * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

static LevelCalibration presentingRms(double rms, double presentationDbSpl) {
    if (!std::isfinite(presentationDbSpl))
        throw std::invalid_argument("LevelCalibration: presentation level must be finite");
    if (!(rms > 0.0) || !std::isfinite(rms)) return LevelCalibration(presentationDbSpl);
    return LevelCalibration(presentationDbSpl - 20.0 * std::log10(rms));
}

LevelCalibration LevelCalibration::presenting(const Signal& sound, double presentationDbSpl) {
    return presentingRms(rootMeanSquare(sound.data(), sound.length()), presentationDbSpl);
}

LevelCalibration LevelCalibration::presenting(const std::vector<double>& sound, double presentationDbSpl) {
    return presentingRms(rootMeanSquare(sound.data(), sound.size()), presentationDbSpl);
}

double LevelCalibration::dbSpl(double rms) const { return unitRmsDbSpl_ + 20.0 * std::log10(rms); }

double LevelCalibration::rmsAt(double level) const { return std::pow(10.0, (level - unitRmsDbSpl_) / 20.0); }

double LevelCalibration::dbSplOfPower(double meanSquare) const {
    return unitRmsDbSpl_ + 10.0 * std::log10(meanSquare);
}

}  // namespace phonara
