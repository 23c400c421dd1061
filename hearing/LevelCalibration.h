// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The presentation level: how loud, in dB SPL, a digital sound is heard.
//
// A calibration is one number, the dB SPL of a digital sound whose RMS is 1.
// It is made from a sound and the level at which that sound is presented
// (default 65 dB SPL, conversational speech): its RMS then sits at that level,
// whatever its peak. Every level-dependent model works in dB SPL through it.

#include "dsp/Signal.h"

#include <vector>

namespace phonara {

class LevelCalibration {
public:
    static constexpr double kDefaultPresentationDbSpl = 65.0;

    // dB SPL of a unit-RMS sound; must be finite (std::invalid_argument otherwise).
    explicit LevelCalibration(double unitRmsDbSpl = kDefaultPresentationDbSpl);

    // The sound's RMS heard at `presentationDbSpl`. A silent (or empty) sound
    // has no level to map; it gets the calibration of a unit-RMS sound at
    // that level, so that a later non-silent sound is not blown up.
    static LevelCalibration presenting(const Signal& sound, double presentationDbSpl = kDefaultPresentationDbSpl);
    static LevelCalibration presenting(const std::vector<double>& sound,
                                       double presentationDbSpl = kDefaultPresentationDbSpl);

    double unitRmsDbSpl() const { return unitRmsDbSpl_; }
    // dB SPL of a sound of the given RMS (digital units); -inf for 0.
    double dbSpl(double rms) const;
    // RMS (digital units) of a sound heard at `dbSpl`.
    double rmsAt(double dbSpl) const;
    // dB SPL of a mean square (power) in digital units; -inf for 0.
    double dbSplOfPower(double meanSquare) const;

    bool operator==(const LevelCalibration&) const = default;

private:
    double unitRmsDbSpl_;
};

// Root mean square of samples; 0 for none.
double rootMeanSquare(const double* samples, std::size_t count);

}  // namespace phonara
