// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing/FrontEndCompressor.h"

#include <cmath>
#include <stdexcept>

namespace phonara {

FrontEndCompressor::FrontEndCompressor() : FrontEndCompressor(Parameters{}) {}

FrontEndCompressor::FrontEndCompressor(const Parameters& parameters) : parameters_(parameters) {
    if (!std::isfinite(parameters.thresholdDbSpl) || !(parameters.ratio >= 1.0) || !(parameters.attackMs > 0.0) ||
        !(parameters.releaseMs > 0.0) || !std::isfinite(parameters.attackMs) || !std::isfinite(parameters.releaseMs))
        throw std::invalid_argument("FrontEndCompressor: threshold finite, ratio >= 1, times > 0");
}

// Static compression curve: above the threshold T, an output that grows by
// 1/R dB per input dB, i.e. a gain of -(L - T)(1 - 1/R) dB; none below.
double FrontEndCompressor::gainDb(double envelopeDbSpl) const {
    const double over = envelopeDbSpl - parameters_.thresholdDbSpl;
    if (!(over > 0.0)) return 0.0;
    return -over * (1.0 - 1.0 / parameters_.ratio);
}

Signal FrontEndCompressor::process(const Signal& sound, const LevelCalibration& calibration) const {
    Signal out = sound;
    double envelope = 0.0;
    processBlock(out.data(), out.length(), sound.rate(), calibration, envelope);
    return out;
}

void FrontEndCompressor::processBlock(double* samples, std::size_t count, std::uint32_t rate,
                                      const LevelCalibration& calibration, double& envelope) const {
    const double r = rate > 0 ? rate : 1.0;
    // One-pole peak detector: its step response reaches 1 - 1/e of the new
    // level after one time constant.
    const double attack = 1.0 - std::exp(-1000.0 / (parameters_.attackMs * r));
    const double release = 1.0 - std::exp(-1000.0 / (parameters_.releaseMs * r));
    // The detector follows peaks; a sine's peak is sqrt(2) times its RMS, so
    // the threshold is compared with peak / sqrt(2).
    const double thresholdPeak = calibration.rmsAt(parameters_.thresholdDbSpl) * std::sqrt(2.0);
    const double exponent = 1.0 / parameters_.ratio - 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double magnitude = std::fabs(samples[i]);
        envelope += (magnitude > envelope ? attack : release) * (magnitude - envelope);
        // The static curve in linear form: (E / T)^(1/R - 1) above T.
        const double gain = envelope > thresholdPeak ? std::pow(envelope / thresholdPeak, exponent) : 1.0;
        samples[i] = samples[i] * gain;
    }
}

}  // namespace phonara
