// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the simulated implant listens and where it makes the listener hear:
// the analysis bands (the processor's filters) against the synthesis bands
// (the places the electrodes stimulate, moved up by freq_shift or set by an
// implant map), and the acoustic part below cutoff_freq kept by eas. With a
// map, each channel also knows its electrode and its place frequency, so the
// mismatch between what a band carries and where it is heard can be shown.

#include "dsp/BandLayout.h"
#include "params/SimParams.h"
#include "views/ColourScale.h"

#include <cstdint>
#include <string>
#include <vector>

namespace phonara {

struct ImplantMap;

struct BandMap {
    BandLayout analysis;   // Hz, channel 0 lowest
    BandLayout synthesis;  // Hz, same count
    bool shifted = false;  // the synthesis bands differ from the analysis bands
    bool eas = false;      // the sound below acousticTop is passed through
    double acousticTop = 0.0;  // Hz, cutoff_freq when eas is on

    // Each channel's electrode (contact number, 1 the most apical): channel k
    // is electrode k + 1 without a map, the k-th one switched on with one.
    std::vector<int> electrodes;
    // With a map (else empty): its name and each channel's place frequency,
    // Hz (the analysis band's geometric centre with place map "none", where
    // nothing is moved).
    std::string mapName;
    std::vector<double> place;

    bool hasMap() const { return !place.empty(); }
    // log2(place / geometric centre of the analysis band), octaves: positive
    // where the band is heard higher than it is. 0 without a map.
    double mismatchOctaves(std::uint32_t channel) const;

    // The bands the engine builds for `params` at `workingRate` Hz.
    static BandMap fromParams(const SimParams& params, std::uint32_t workingRate);
    // The bands it builds for `params` with `map` (one without problem());
    // the map "Paramètres" gives fromParams.
    static BandMap fromMap(const SimParams& params, const ImplantMap& map, std::uint32_t workingRate);

    // The colour of a mismatch: grey at 0, bluer below (heard lower), redder
    // above (heard higher), full at one octave either way.
    static Rgb mismatchColour(double octaves);
};

}  // namespace phonara
