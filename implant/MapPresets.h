// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ready-made maps: arrays of published geometry (contact count, spacing,
// typical insertion) with the default frequency tables published for such
// arrays, each named by its facts, and "Paramètres", the map the thirteen
// parameters describe.

#include "i18n/Translate.h"
#include "implant/ImplantMap.h"

#include <optional>
#include <string>
#include <vector>

namespace phonara {

class MapPresets {
public:
    static constexpr const char* kParameters = N_("Paramètres");

    // The presets' names, "Paramètres" first.
    static std::vector<std::string> names();
    // The preset called `name` (for "Paramètres", the map of `params`).
    static std::optional<ImplantMap> find(const std::string& name, const SimParams& params);
};

}  // namespace phonara
