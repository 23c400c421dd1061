// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One implanted ear: the electrode array, where it sits in the cochlea, which
// frequency lives at each contact's place, the frequency allocation table and
// the switched-off electrodes. Contacts are numbered from 1, the most apical
// (lowest frequency), upwards, as the engine's channels are.
//
// A map turns into the engine's ChannelLayout for a parameter set: the
// analysis band of every active electrode from the table, its carrier band
// centred on its place frequency (edges halfway, on a log scale, between the
// neighbouring contacts' place frequencies), and the electrodes' positions for
// the interaction. The map "Paramètres" stands for the parameters themselves:
// it gives no layout, so the engine runs exactly as without a map.

#include "dsp/ChannelLayout.h"
#include "params/SimParams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace phonara {

struct ImplantMap {
    enum class Insertion { Angle, Depth };
    enum class PlaceMap { Greenwood, SpiralGanglion, None };
    enum class OffMode { Reattribuer, Trou };

    static constexpr int kMaxContacts = 32;
    static constexpr double kDefaultDuctLength = 35.0;  // mm, Greenwood's human duct

    std::string name;           // the preset's or file's name, for summaries
    bool fromParameters = false;  // the preset "Paramètres": no layout of its own

    int contacts = 12;
    double spacingMm = 2.0;     // between neighbouring contacts
    // Instead of one spacing: each contact's distance from the most apical
    // one, mm (index 0 = contact 1, so 0 first), ascending, one per contact.
    // Empty: contact i at (i - 1) x spacingMm.
    std::vector<double> positionsMm;
    Insertion insertion = Insertion::Depth;
    double insertionValue = 22.0;  // of the most apical contact: degrees from the round window, or mm
    PlaceMap placeMap = PlaceMap::Greenwood;
    double ductLengthMm = kDefaultDuctLength;
    // Ascending edges, Hz: one more than the electrodes the table covers (the
    // active ones with "reattribuer", every contact with "trou"), or two for
    // a table generated logarithmically between them, or none for the
    // parameters' range (fMin or cutoff_freq with EAS, to fMax).
    std::vector<double> bandEdgesHz;
    std::vector<int> off;       // switched-off contact numbers
    OffMode offMode = OffMode::Reattribuer;
    // Threshold (T) and comfort (C) levels of each contact (index 0 = contact
    // 1), in dB relative to a default electrode's comfort level; both empty
    // for the defaults (kDefaultThresholdDb and 0 dB on every contact). Read
    // only where the simulation works in real levels.
    std::vector<double> thresholdLevelsDb;
    std::vector<double> comfortLevelsDb;
    static constexpr double kDefaultThresholdDb = -40.0;

    // A French sentence saying what is wrong (naming the file's key), or "".
    std::string problem() const;
    // The part of problem() about the T and C levels.
    std::string levelsProblem() const;

    // Each contact's distance from the most apical one, mm (index 0 =
    // contact 1): positionsMm, or the even spacing.
    std::vector<double> contactPositionsMm() const;
    // Contact numbers that stay on, ascending.
    std::vector<int> activeContacts() const;
    // Per contact (index 0 = contact 1): distance from the round window along
    // the duct, mm; the relative place from the apex (0 to 1); the angle from
    // the round window on the spiral, degrees; the place frequency, Hz.
    std::vector<double> contactDepthsMm() const;
    std::vector<double> contactAnglesDeg() const;
    std::vector<double> placeFrequencies() const;
    // Per contact: log2(place frequency / geometric centre of its analysis
    // band) for `params`, octaves; NaN for a switched-off contact. Only for
    // a map without problem().
    std::vector<double> contactMismatchOctaves(const SimParams& params) const;

    // The analysis bands of the active electrodes for `params` (the range of
    // a generated table comes from them).
    BandLayout analysisBands(const SimParams& params) const;
    // The carrier bands of the active electrodes (the analysis bands with
    // place map "none").
    BandLayout synthesisBands(const SimParams& params) const;
    // The engine's layout; nothing for "Paramètres". Only for a map without
    // problem().
    std::optional<ChannelLayout> layout(const SimParams& params) const;

    // The map the parameters describe, written out as an ordinary map (its
    // fromParameters flag set): contacts n_inserted_ch spaced evenly over
    // length_ci, the table generated over the parameters' range, place map
    // "none". Saved and read back it gives the same bands and interaction as
    // the parameters when freq_shift is off.
    static ImplantMap fromParams(const SimParams& params);

    // The highest carrier frequency: the working rate's Nyquist frequency
    // less a margin (as the parameters' frequency shift does).
    static constexpr double kTopCarrier = 9900.0;
};

const char* placeMapKey(ImplantMap::PlaceMap map);
const char* offModeKey(ImplantMap::OffMode mode);

}  // namespace phonara
