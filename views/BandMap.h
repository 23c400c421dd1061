// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the simulated implant listens and where it makes the listener hear:
// the analysis bands (the processor's filters) against the synthesis bands
// (the places the electrodes stimulate, moved up by freq_shift), and the
// acoustic part below cutoff_freq kept by eas.

#include "dsp/BandLayout.h"
#include "params/SimParams.h"

#include <cstdint>

namespace phonara {

struct BandMap {
    BandLayout analysis;   // Hz, channel 0 lowest
    BandLayout synthesis;  // Hz, same count
    bool shifted = false;  // freq_shift on: the synthesis bands differ
    bool eas = false;      // the sound below acousticTop is passed through
    double acousticTop = 0.0;  // Hz, cutoff_freq when eas is on

    // The bands the engine builds for `params` at `workingRate` Hz.
    static BandMap fromParams(const SimParams& params, std::uint32_t workingRate);
};

}  // namespace phonara
