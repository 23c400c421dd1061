// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An ears file with its maps read: the Ears themselves and, for each
// implanted ear, its map (from a map file beside the ears file, from the map
// object written inside it, or the parameters' implant when none is given).

#include "hearing/Ears.h"
#include "implant/ImplantMap.h"

#include <optional>
#include <string>

namespace phonara {

struct EarsSetup {
    Ears ears;
    std::optional<ImplantMap> leftMap, rightMap;

    // Reads the ears file at `path` (at most 1 MB) and the maps it names,
    // relative to its folder. On failure nothing, with a French message
    // naming the file and the key in `error`.
    static std::optional<EarsSetup> read(const std::string& path, std::string& error);
    // The same for an ears file's text; map paths are relative to `folder`
    // and messages name `source`.
    static std::optional<EarsSetup> parse(const std::string& text, const std::string& folder,
                                          const std::string& source, std::string& error);
    // The default setup ("unilatéral", no map).
    static EarsSetup of(const Ears& ears) { return EarsSetup{ears, std::nullopt, std::nullopt}; }
};

}  // namespace phonara
