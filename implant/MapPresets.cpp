// SPDX-License-Identifier: GPL-3.0-or-later
#include "implant/MapPresets.h"

namespace phonara {

namespace {

struct Preset {
    const char* name;
    int contacts;
    double spacingMm;
    double insertionAngleDeg;  // of the most apical contact, typical for the array
    ImplantMap::PlaceMap placeMap;
    std::vector<double> edges;
};

// Geometry and tables as reported for arrays of these kinds (contact count,
// contact pitch, typical angular insertion of the most apical contact).
// Perimodiolar arrays hug the modiolus, so their contacts face the spiral
// ganglion; lateral-wall arrays lie along the organ of Corti.
const std::vector<Preset>& presets() {
    static const std::vector<Preset> all = {
        {N_("22 contacts, périmodiolaire, 188–7938 Hz"), 22, 0.7, 390.0, ImplantMap::PlaceMap::SpiralGanglion,
         {188, 313, 438, 563, 688, 813, 938, 1063, 1188, 1313, 1563, 1813, 2063, 2313, 2688, 3063, 3563, 4063, 4688,
          5313, 6063, 6938, 7938}},
        {N_("12 contacts, paroi latérale, 2,4 mm, 70–8500 Hz"), 12, 2.4, 600.0, ImplantMap::PlaceMap::Greenwood,
         {70, 8500}},
        {N_("16 contacts, paroi latérale, 1,1 mm, 250–8700 Hz"), 16, 1.1, 450.0, ImplantMap::PlaceMap::Greenwood,
         {250, 8700}},
    };
    return all;
}

}  // namespace

std::vector<std::string> MapPresets::names() {
    std::vector<std::string> list = {kParameters};
    for (const Preset& p : presets()) list.emplace_back(p.name);
    return list;
}

std::optional<ImplantMap> MapPresets::find(const std::string& name, const SimParams& params) {
    if (name == kParameters) return ImplantMap::fromParams(params);
    for (const Preset& p : presets()) {
        if (name != p.name) continue;
        ImplantMap map;
        map.name = p.name;
        map.contacts = p.contacts;
        map.spacingMm = p.spacingMm;
        map.insertion = ImplantMap::Insertion::Angle;
        map.insertionValue = p.insertionAngleDeg;
        map.placeMap = p.placeMap;
        map.bandEdgesHz = p.edges;
        return map;
    }
    return std::nullopt;
}

}  // namespace phonara
