// SPDX-License-Identifier: GPL-3.0-or-later
#include "implant/ImplantMap.h"

#include "i18n/Translate.h"
#include "implant/CochleaPlace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace phonara {

namespace {

template <typename... Values>
std::string format(const char* pattern, Values... values) {
    return formatText(pattern, static_cast<double>(values)...);
}

double parametersLow(const SimParams& params) {
    return params.eas.get() ? params.cutoff_freq.get() : params.fMin.get();
}

BandLayout explicitBands(const std::vector<double>& edges) {
    BandLayout bands;
    const std::size_t n = edges.size() - 1;
    bands.low.resize(n);
    bands.high.resize(n);
    bands.centre.resize(n);
    bands.width.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        bands.low[i] = edges[i];
        bands.high[i] = edges[i + 1];
        bands.width[i] = bands.high[i] - bands.low[i];
        bands.centre[i] = (bands.high[i] + bands.low[i]) * 0.5;
    }
    return bands;
}

}  // namespace

const char* placeMapKey(ImplantMap::PlaceMap map) {
    switch (map) {
    case ImplantMap::PlaceMap::Greenwood: return "greenwood";
    case ImplantMap::PlaceMap::SpiralGanglion: return "spiral_ganglion";
    case ImplantMap::PlaceMap::None: return "none";
    }
    return "none";
}

const char* offModeKey(ImplantMap::OffMode mode) {
    return mode == ImplantMap::OffMode::Trou ? "trou" : "reattribuer";
}

std::string ImplantMap::problem() const {
    if (contacts < 1 || contacts > kMaxContacts)
        return format(translate("la clé \"contacts\" doit être un entier de 1 à 32 (lu : %.0f)."), static_cast<double>(contacts));
    if (!positionsMm.empty()) {
        if (positionsMm.size() != static_cast<std::size_t>(contacts))
            return format(translate("la clé \"positions_mm\" donne %.0f positions : il en faut une par contact (%.0f)."),
                          static_cast<double>(positionsMm.size()), static_cast<double>(contacts));
        if (positionsMm.front() != 0.0)
            return format(translate("la clé \"positions_mm\" commence par %g : la première position est celle du contact "
                          "le plus apical, 0."),
                          positionsMm.front());
        for (std::size_t i = 1; i < positionsMm.size(); ++i)
            if (!(positionsMm[i] > positionsMm[i - 1]) || !(positionsMm[i] - positionsMm[i - 1] <= 50.0))
                return format(translate("la clé \"positions_mm\" doit monter d'un contact au suivant, de plus de 0 et au "
                              "plus 50 mm (contact %.0f : %g après %g)."),
                              static_cast<double>(i + 1), positionsMm[i], positionsMm[i - 1]);
    } else if (!(spacingMm > 0.0 && spacingMm <= 50.0))
        return format(translate("la clé \"spacing_mm\" doit être un nombre de mm au-dessus de 0 et au plus 50 (lu : %g)."),
                      spacingMm);
    if (!(ductLengthMm >= 20.0 && ductLengthMm <= 50.0))
        return format(translate("la clé \"duct_length_mm\" doit être une longueur de 20 à 50 mm (lu : %g)."), ductLengthMm);
    if (insertion == Insertion::Angle && !(insertionValue >= 0.0 && insertionValue <= cochlea::kApexAngleDeg))
        return format(translate("la clé \"insertion_angle_deg\" doit être un angle de 0 à 900 degrés (lu : %g)."),
                      insertionValue);
    if (insertion == Insertion::Depth && !(insertionValue >= 0.0 && insertionValue <= ductLengthMm))
        return format(translate("la clé \"insertion_depth_mm\" doit être une profondeur de 0 mm à la longueur du canal "
                      "(duct_length_mm) (lu : %g)."),
                      insertionValue);
    std::vector<int> seen;
    for (const int c : off) {
        if (c < 1 || c > contacts)
            return formatText(translate("la clé \"off\" nomme le contact %d, hors de 1 à %d."), c, contacts);
        if (std::find(seen.begin(), seen.end(), c) != seen.end())
            return formatText(translate("la clé \"off\" nomme deux fois le contact %d."), c);
        seen.push_back(c);
    }
    if (static_cast<int>(seen.size()) >= contacts)
        return translate("la clé \"off\" éteint toutes les électrodes : il en faut au moins une allumée.");
    if (!bandEdgesHz.empty()) {
        for (std::size_t i = 0; i < bandEdgesHz.size(); ++i) {
            const double e = bandEdgesHz[i];
            if (!(e > 0.0 && e <= 10000.0))
                return format(translate("la clé \"band_edges_hz\" contient %g Hz : chaque bord doit être au-dessus de 0 et "
                              "au plus 10000 Hz."),
                              e);
            if (i > 0 && !(e > bandEdgesHz[i - 1])) {
                return formatText(translate("la clé \"band_edges_hz\" doit être strictement croissante : %g Hz suit %g Hz."),
                                  e, bandEdgesHz[i - 1]);
            }
        }
        const bool trou = offMode == OffMode::Trou && !off.empty();
        const std::size_t covered = trou ? static_cast<std::size_t>(contacts) : activeContacts().size();
        if (bandEdgesHz.size() != 2 && bandEdgesHz.size() != covered + 1)
            return formatText(trou ? translate("la clé \"band_edges_hz\" a %zu bords ; il en faut %zu (un de plus que les "
                                               "électrodes de la carte, éteintes comprises), ou 2 pour une table "
                                               "logarithmique entre eux.")
                                   : translate("la clé \"band_edges_hz\" a %zu bords ; il en faut %zu (un de plus que les "
                                               "électrodes allumées), ou 2 pour une table logarithmique entre eux."),
                              bandEdgesHz.size(), covered + 1);
    }
    if (const std::string levels = levelsProblem(); !levels.empty()) return levels;
    return {};
}

std::string ImplantMap::levelsProblem() const {
    for (const auto* key : {"threshold_levels_db", "comfort_levels_db"}) {
        const auto& levels = key[0] == 't' ? thresholdLevelsDb : comfortLevelsDb;
        if (levels.empty()) continue;
        if (levels.size() != static_cast<std::size_t>(contacts))
            return formatText(translate("la clé \"%s\" a %zu valeurs ; il en faut une par contact (%d)."), key,
                              levels.size(), contacts);
        for (const double level : levels)
            if (!(level >= -100.0 && level <= 40.0))
                return formatText(translate("la clé \"%s\" contient %g dB : chaque niveau doit être de -100 à 40 dB."),
                                  key, level);
    }
    for (int c = 0; c < contacts; ++c) {
        const double t = thresholdLevelsDb.empty() ? kDefaultThresholdDb : thresholdLevelsDb[c];
        const double comfort = comfortLevelsDb.empty() ? 0.0 : comfortLevelsDb[c];
        if (!(comfort >= t)) {
            return formatText(translate("le contact %d a un niveau de confort (%g dB, clé \"comfort_levels_db\") sous "
                                        "son seuil (%g dB, clé \"threshold_levels_db\")."),
                              c + 1, comfort, t);
        }
    }
    return {};
}

std::vector<double> ImplantMap::contactPositionsMm() const {
    std::vector<double> positions(static_cast<std::size_t>(std::max(contacts, 0)));
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = i < positionsMm.size() && positionsMm.size() == positions.size()
                           ? positionsMm[i]
                           : static_cast<double>(i) * spacingMm;
    return positions;
}

std::vector<int> ImplantMap::activeContacts() const {
    std::vector<int> active;
    for (int c = 1; c <= contacts; ++c)
        if (std::find(off.begin(), off.end(), c) == off.end()) active.push_back(c);
    return active;
}

std::vector<double> ImplantMap::contactDepthsMm() const {
    const double apical = insertion == Insertion::Depth
                              ? insertionValue
                              : cochlea::escudeLength(insertionValue, cochlea::basalTurnDiameterFor(ductLengthMm));
    std::vector<double> depths(static_cast<std::size_t>(std::max(contacts, 0)));
    const std::vector<double> positions = contactPositionsMm();
    for (std::size_t i = 0; i < depths.size(); ++i) depths[i] = apical - positions[i];
    return depths;
}

std::vector<double> ImplantMap::contactAnglesDeg() const {
    const double a = cochlea::basalTurnDiameterFor(ductLengthMm);
    std::vector<double> angles;
    for (const double d : contactDepthsMm()) angles.push_back(d <= 0.0 ? 0.0 : cochlea::escudeAngle(d, a));
    return angles;
}

std::vector<double> ImplantMap::placeFrequencies() const {
    std::vector<double> f;
    for (const double d : contactDepthsMm()) {
        const double fromBase = std::clamp(d / ductLengthMm, 0.0, 1.0);
        // A perimodiolar contact faces the ganglion at the same relative
        // place along the spiral as along the duct.
        f.push_back(placeMap == PlaceMap::SpiralGanglion ? cochlea::spiralGanglionFrequency(fromBase)
                                                         : cochlea::greenwoodFrequency(1.0 - fromBase));
    }
    return f;
}

std::vector<double> ImplantMap::contactMismatchOctaves(const SimParams& params) const {
    const BandLayout analysis = analysisBands(params);
    const std::vector<double> place = placeFrequencies();
    std::vector<double> mismatch(place.size(), std::numeric_limits<double>::quiet_NaN());
    const std::vector<int> active = activeContacts();
    for (std::size_t band = 0; band < active.size() && band < analysis.count(); ++band) {
        const auto i = static_cast<std::size_t>(active[band] - 1);
        if (i < place.size())
            mismatch[i] = std::log2(place[i] / std::sqrt(analysis.low[band] * analysis.high[band]));
    }
    return mismatch;
}

BandLayout ImplantMap::analysisBands(const SimParams& params) const {
    const std::vector<int> active = activeContacts();
    const bool trou = offMode == OffMode::Trou && !off.empty();
    const auto covered = static_cast<std::uint32_t>(trou ? contacts : static_cast<int>(active.size()));
    BandLayout table;
    if (bandEdgesHz.empty())
        table = layOutBands(parametersLow(params), params.fMax.get(), covered);
    else if (bandEdgesHz.size() == 2)
        table = layOutBands(bandEdgesHz[0], bandEdgesHz[1], covered);
    else
        table = explicitBands(bandEdgesHz);
    if (!trou) return table;
    // A hole: the switched-off electrodes' bands are dropped from the table.
    BandLayout kept;
    for (const int c : active) {
        const auto i = static_cast<std::size_t>(c - 1);
        kept.low.push_back(table.low[i]);
        kept.high.push_back(table.high[i]);
        kept.centre.push_back(table.centre[i]);
        kept.width.push_back(table.width[i]);
    }
    return kept;
}

BandLayout ImplantMap::synthesisBands(const SimParams& params) const {
    if (placeMap == PlaceMap::None) return analysisBands(params);
    const std::vector<double> f = placeFrequencies();
    const std::size_t n = f.size();
    BandLayout bands;
    for (const int c : activeContacts()) {
        const auto i = static_cast<std::size_t>(c - 1);
        // Halfway on a log scale to each neighbour; the end contacts mirror
        // their one neighbour, a lone contact spans an octave.
        double low, high;
        if (n == 1) {
            low = f[i] / std::sqrt(2.0);
            high = f[i] * std::sqrt(2.0);
        } else {
            high = i + 1 < n ? std::sqrt(f[i] * f[i + 1]) : f[i] * std::sqrt(f[i] / f[i - 1]);
            low = i > 0 ? std::sqrt(f[i - 1] * f[i]) : f[i] * std::sqrt(f[i] / f[i + 1]);
        }
        // Nothing above the working rate's Nyquist frequency can be made.
        high = std::min(high, kTopCarrier);
        double centre = std::min(f[i], kTopCarrier);
        low = std::min(low, high * 0.9);
        centre = std::max(centre, low);
        bands.low.push_back(low);
        bands.high.push_back(high);
        bands.centre.push_back(centre);
        bands.width.push_back(high - low);
    }
    return bands;
}

std::optional<ChannelLayout> ImplantMap::layout(const SimParams& params) const {
    if (fromParameters) return std::nullopt;
    ChannelLayout layout;
    layout.analysis = analysisBands(params);
    layout.synthesis = synthesisBands(params);
    // The interaction weighs the real distances between the contacts.
    const std::vector<double> all = contactPositionsMm();
    for (const int c : activeContacts()) layout.positions.push_back(all[static_cast<std::size_t>(c - 1)]);
    return layout;
}

ImplantMap ImplantMap::fromParams(const SimParams& params) {
    ImplantMap map;
    map.name = "Paramètres";
    map.fromParameters = true;
    const std::uint32_t n = params.n_inserted_ch.get();
    map.contacts = static_cast<int>(n);
    // The interaction's spacing: the array's length over its gaps.
    map.spacingMm = n > 1 ? params.length_ci.get() / static_cast<double>(n - 1) : params.length_ci.get();
    map.insertion = Insertion::Depth;
    // The frequency shift's depth of the last inserted electrode.
    map.insertionValue = static_cast<double>(n) * params.length_ci.get() / static_cast<double>(params.n_chan_ci.get());
    map.ductLengthMm = std::max(kDefaultDuctLength, map.insertionValue);
    map.placeMap = PlaceMap::None;
    map.bandEdgesHz = {parametersLow(params), params.fMax.get()};
    return map;
}

}  // namespace phonara
