// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/BandMap.h"

#include "dsp/AnalysisStage.h"
#include "dsp/SynthesisStage.h"
#include "implant/ImplantMap.h"

#include <algorithm>
#include <cmath>

namespace phonara {

namespace {

void fill(BandMap& map, const SimParams& params) {
    map.eas = params.eas.get();
    map.acousticTop = map.eas ? params.cutoff_freq.get() : 0.0;
}

}  // namespace

double BandMap::mismatchOctaves(std::uint32_t channel) const {
    if (channel >= place.size() || channel >= analysis.count()) return 0.0;
    const double centre = std::sqrt(analysis.low[channel] * analysis.high[channel]);
    return centre > 0.0 && place[channel] > 0.0 ? std::log2(place[channel] / centre) : 0.0;
}

BandMap BandMap::fromParams(const SimParams& params, std::uint32_t workingRate) {
    BandMap map;
    // Taken from the stages themselves, so the picture cannot drift from
    // what the run did.
    map.analysis = AnalysisStage(params, workingRate).bands();
    map.synthesis = SynthesisStage(params, workingRate).bands();
    map.shifted = params.freq_shift.get();
    fill(map, params);
    for (std::uint32_t k = 0; k < map.analysis.count(); ++k) map.electrodes.push_back(static_cast<int>(k) + 1);
    return map;
}

BandMap BandMap::fromMap(const SimParams& params, const ImplantMap& implant, std::uint32_t workingRate) {
    const std::optional<ChannelLayout> layout = implant.problem().empty() ? implant.layout(params) : std::nullopt;
    if (!layout) return fromParams(params, workingRate);
    BandMap map;
    map.analysis = AnalysisStage(params, workingRate, &*layout).bands();
    map.synthesis = SynthesisStage(params, workingRate, &*layout).bands();
    map.shifted = implant.placeMap != ImplantMap::PlaceMap::None;
    fill(map, params);
    map.mapName = implant.name;
    map.electrodes = implant.activeContacts();
    const std::vector<double> f = implant.placeFrequencies();
    for (std::uint32_t k = 0; k < map.analysis.count(); ++k) {
        const auto contact = static_cast<std::size_t>(k < map.electrodes.size() ? map.electrodes[k] : 1);
        map.place.push_back(map.shifted && contact - 1 < f.size()
                                ? f[contact - 1]
                                : std::sqrt(map.analysis.low[k] * map.analysis.high[k]));
    }
    return map;
}

Rgb BandMap::mismatchColour(double octaves) {
    const double t = std::isfinite(octaves) ? std::clamp(octaves, -1.0, 1.0) : 0.0;
    const double grey[3] = {150, 150, 150};
    const double up[3] = {205, 40, 30};    // heard higher
    const double down[3] = {35, 85, 205};  // heard lower
    const double* end = t >= 0 ? up : down;
    const double a = std::fabs(t);
    auto mix = [&](int i) { return static_cast<std::uint8_t>(std::lround(grey[i] + a * (end[i] - grey[i]))); };
    return {mix(0), mix(1), mix(2)};
}

}  // namespace phonara
