// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The map file: a versioned JSON text that people can read and scripts can
// write, with exactly these keys:
//   "format": "phonara-map", "version": 1,
//   "contacts" (integer 1 to 32), "spacing_mm" (number),
//   "insertion_angle_deg" or "insertion_depth_mm" (number, one of the two),
//   "place_map" ("greenwood", "spiral_ganglion" or "none"),
//   "duct_length_mm" (number, default 35),
//   "band_edges_hz" (array of numbers, optional),
//   "off" (array of contact numbers, default none),
//   "off_mode" ("reattribuer" or "trou", default "reattribuer").
// A file that breaks any rule gives a French message naming the file, the key
// and what is wrong, and no map.

#include "implant/ImplantMap.h"

#include <optional>
#include <string>

namespace phonara {

class MapFile {
public:
    static constexpr int kVersion = 1;

    // The map in `text`; on failure nothing, with the message in `error`
    // ("Carte « <source> » : ..."). `source` names the text in messages.
    static std::optional<ImplantMap> parse(const std::string& text, const std::string& source,
                                           std::string& error);
    // The map in the file at `path` (at most 1 MB), named after the file.
    static std::optional<ImplantMap> read(const std::string& path, std::string& error);

    // The map as the file's JSON text (indented, ending with a newline).
    static std::string toText(const ImplantMap& map);
    static bool write(const ImplantMap& map, const std::string& path, std::string& error);
};

}  // namespace phonara
