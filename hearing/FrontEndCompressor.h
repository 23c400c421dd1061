// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Front-end automatic gain control (AGC) of an implant sound processor.
//
// A broadband compressor before the filter bank: a peak detector follows the
// sound's envelope with separate attack and release time constants, and when
// its level (in dB SPL through the calibration) passes the threshold, the gain
// drops so that the output grows by only 1/ratio dB per input dB.
//
// Defaults follow the fast-acting front-end compression limiter of Nucleus
// processors as described by Khing, Swanson & Ambikairajah (2013), "The effect
// of automatic gain control structure and release time on cochlear implant
// speech intelligibility", PLoS ONE 8(11): e82263: the compression threshold at
// the saturation level of the loudness growth (65 dB SPL here, the top of the
// default input dynamic range), a high ratio (a limiter), a fast attack and a
// 75 ms release.

#include "dsp/Signal.h"
#include "hearing/LevelCalibration.h"

#include <cstddef>
#include <cstdint>

namespace phonara {

class FrontEndCompressor {
public:
    struct Parameters {
        double thresholdDbSpl = 65.0;  // RMS-equivalent level where compression starts
        double ratio = 12.0;           // >= 1; input dB per output dB above the threshold
        double attackMs = 5.0;         // > 0; time constant (1 - 1/e) of a rising envelope
        double releaseMs = 75.0;       // > 0; time constant of a falling envelope
    };

    // std::invalid_argument for a non-finite threshold, ratio < 1 or times <= 0.
    explicit FrontEndCompressor(const Parameters& parameters);
    FrontEndCompressor();  // the defaults above

    const Parameters& parameters() const { return parameters_; }

    // Static curve: gain in dB (<= 0) applied at an envelope level in dB SPL.
    double gainDb(double envelopeDbSpl) const;

    // The compressed sound, same length and rate; the detector starts at rest.
    Signal process(const Signal& sound, const LevelCalibration& calibration) const;
    // The same for a stream, `count` samples at `rate` Hz compressed in
    // place; `envelope` carries the detector from one block to the next (0 at
    // rest). Any split into blocks gives the same doubles as process.
    void processBlock(double* samples, std::size_t count, std::uint32_t rate, const LevelCalibration& calibration,
                      double& envelope) const;

private:
    Parameters parameters_;
};

}  // namespace phonara
