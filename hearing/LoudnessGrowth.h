// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loudness growth for electrical stimulation: from a channel's envelope level
// to a current level between the electrode's threshold (T) and comfort (C).
//
// The input dynamic range maps a base level (default 25 dB SPL) to T and a
// saturation level (default 65 dB SPL) to C. Between them the logarithmic
// loudness-growth function of the Nucleus ACE strategy gives the proportion of
// the electrical range (Nogueira, Büchner, Lenarz & Edler, 2005, "A
// psychoacoustic NofM-type speech coding strategy for cochlear implants",
// EURASIP J. Appl. Signal Process. 2005(18): 3044-3059, Sec. 2):
//     p = log(1 + rho (v - s) / (m - s)) / log(1 + rho)
// with v the envelope amplitude, s and m the amplitudes of the base and
// saturation levels and rho the steepness (416.2 in that paper, Nucleus "Q = 20").
// The current level is T + p (C - T). Below the base level the electrode is
// not stimulated; above saturation it stays at C.

#include "hearing/LevelCalibration.h"

#include <optional>
#include <vector>

namespace phonara {

// One electrode's levels, in the map's current unit (clinical units, µA or
// dB re a reference: the formula is the same). comfort >= threshold.
struct ElectrodeLevels {
    double threshold = 0.0;
    double comfort = 1.0;
};

class LoudnessGrowth {
public:
    struct Parameters {
        double baseDbSpl = 25.0;        // mapped to threshold
        double saturationDbSpl = 65.0;  // mapped to comfort
        double steepness = 416.2;       // rho > 0
    };

    // std::invalid_argument unless base < saturation (both finite) and steepness > 0.
    explicit LoudnessGrowth(const Parameters& parameters);
    LoudnessGrowth();  // the defaults above

    const Parameters& parameters() const { return parameters_; }

    // Proportion p of the electrical range for an envelope heard at
    // `levelDbSpl`: 0 at and below the base level, 1 at and above saturation.
    double proportion(double levelDbSpl) const;

    // The current level of one pulse, or nothing below the base level.
    std::optional<double> currentLevel(double levelDbSpl, const ElectrodeLevels& electrode) const;

    // Current levels of a channel's envelope (RMS-equivalent amplitudes in
    // digital units, read through the calibration); NaN where no pulse is sent.
    std::vector<double> currentLevels(const std::vector<double>& envelope, const LevelCalibration& calibration,
                                      const ElectrodeLevels& electrode) const;

private:
    Parameters parameters_;
};

}  // namespace phonara
