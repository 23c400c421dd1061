// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two ears of a listener: each an implant (with its map), an acoustic ear
// (with its audiogram and optional hearing aid), a normal ear, or nothing;
// presets for the usual cases; and the versioned JSON "ears" file.
//
// The file (format "phonara-ears", version 1):
//   {"format": "phonara-ears", "version": 1, "presentation_level_db_spl": 65,
//    "left":  {"kind": "implant", "map": "maps/left.json"},
//    "right": {"kind": "acoustic", "audiogram_db_hl": {"125": 20, ..., "8000": 90}, "aid": "NAL-R"}}
// "map" is a map file's path (relative to the ears file, kept as written here)
// or a map object (kept as its JSON text); "aid" is "none" or "NAL-R".
// An implant may also carry "loudness_growth" and "agc" (true or false),
// "input_range_db_spl" ([base, saturation]), "loudness_steepness" (number)
// and "audiogram_db_hl" (the residual hearing of electro-acoustic stimulation).
// Only parsing and writing text: no file is read and nothing is simulated.

#include "hearing/Audiogram.h"
#include "hearing/LevelCalibration.h"

#include <optional>
#include <string>

namespace phonara {

struct Ear {
    enum class Kind { Implant, Acoustic, Normal, None };
    enum class Aid { None, NalR };

    Kind kind = Kind::None;
    // Implant only: the map as a path, or as JSON text of an object; neither
    // means the default map.
    std::optional<std::string> mapPath;
    std::optional<std::string> mapJson;
    // Implant only: real levels switched on for this ear (loudness growth
    // between the map's threshold and comfort levels over the input dynamic
    // range), the front-end compression, the input dynamic range in dB SPL
    // and the loudness growth's steepness.
    bool loudnessGrowth = false;
    bool agc = false;
    double inputBaseDbSpl = 25.0;
    double inputSaturationDbSpl = 65.0;
    double steepness = 416.2;
    // Acoustic: the ear's thresholds. Implant: the residual hearing that the
    // acoustic part of electro-acoustic stimulation goes through, if given.
    Audiogram audiogram;
    bool hasAudiogram = false;
    // Acoustic only.
    Aid aid = Aid::None;

    // An ear of that kind with everything else at its default.
    static Ear of(Kind kind) {
        Ear ear;
        ear.kind = kind;
        return ear;
    }

    bool operator==(const Ear&) const = default;
};

enum class EarsPreset { Unilateral, Bilateral, Bimodal, SingleSidedDeafness };

struct Ears {
    static constexpr int kFileVersion = 1;

    // By default "unilatéral": today's single implant, on the left.
    double presentationLevelDbSpl = LevelCalibration::kDefaultPresentationDbSpl;
    Ear left = Ear::of(Ear::Kind::Implant);
    Ear right;

    // The usual cases, the implant on the left: "unilatéral" (implant,
    // nothing), "bilatéral" (two implants), "bimodal" (implant, acoustic ear
    // with a typical residual hearing and a NAL-R aid), "surdité unilatérale"
    // (implant, normal ear).
    static Ears preset(EarsPreset preset);
    // The preset's French name as shown to users, and back (nullopt if unknown).
    static const char* presetName(EarsPreset preset);
    static std::optional<EarsPreset> presetNamed(const std::string& name);

    // Parses an ears file's text. On failure returns false and a French
    // message naming the offending key; `ears` is then left untouched.
    static bool parse(const std::string& text, Ears& ears, std::string& message);
    // The file text for these ears (parse gives them back).
    std::string toJson() const;

    bool operator==(const Ears&) const = default;
};

}  // namespace phonara
