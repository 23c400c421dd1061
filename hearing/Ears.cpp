// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing/Ears.h"

#include "i18n/Translate.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <string_view>

namespace phonara {

namespace {

using nlohmann::json;

constexpr std::array<const char*, 7> kAudiogramKeys = {"125", "250", "500", "1000", "2000", "4000", "8000"};
constexpr double kLowestLevel = 0.0, kHighestLevel = 130.0;    // presentation, dB SPL
constexpr double kLowestLoss = -10.0, kHighestLoss = 130.0;    // audiometer range, dB HL

struct ParseError {
    std::string message;
};

const char* kindName(Ear::Kind kind) {
    switch (kind) {
        case Ear::Kind::Implant: return "implant";
        case Ear::Kind::Acoustic: return "acoustic";
        case Ear::Kind::Normal: return "normal";
        case Ear::Kind::None: return "none";
    }
    return "none";
}

double numberIn(const json& value, const std::string& key, double lo, double hi) {
    if (!value.is_number() || !std::isfinite(value.get<double>()) || value.get<double>() < lo ||
        value.get<double>() > hi) {
        throw ParseError{formatText(translate("La clé « %s » doit être un nombre entre %d et %d."), key.c_str(), int(lo),
                                    int(hi))};
    }
    return value.get<double>();
}

Ear parseEar(const json& value, const std::string& side) {
    if (!value.is_object()) throw ParseError{formatText(translate("La clé « %s » doit être un objet."), side.c_str())};
    Ear ear;
    const auto kind = value.find("kind");
    if (kind == value.end()) throw ParseError{formatText(translate("La clé « %s » manque."), (side + ".kind").c_str())};
    const std::string kindText = kind->is_string() ? kind->get<std::string>() : std::string();
    if (kindText == "implant") ear.kind = Ear::Kind::Implant;
    else if (kindText == "acoustic") ear.kind = Ear::Kind::Acoustic;
    else if (kindText == "normal") ear.kind = Ear::Kind::Normal;
    else if (kindText == "none") ear.kind = Ear::Kind::None;
    else
        throw ParseError{formatText(translate("La clé « %s » doit valoir « implant », « acoustic », « normal » ou « none »."), (side + ".kind").c_str())};

    for (const auto& [key, item] : value.items()) {
        const std::string path = side + "." + key;
        if (key == "kind") continue;
        if (key == "map") {
            if (ear.kind != Ear::Kind::Implant)
                throw ParseError{formatText(translate("La clé « %s » ne vaut que pour une oreille « implant »."), path.c_str())};
            if (item.is_string() && !item.get<std::string>().empty()) ear.mapPath = item.get<std::string>();
            else if (item.is_object()) ear.mapJson = item.dump();
            else
                throw ParseError{formatText(translate("La clé « %s » doit être le chemin d'un fichier de réglages ou un objet."), path.c_str())};
        } else if (key == "aid") {
            if (ear.kind != Ear::Kind::Acoustic)
                throw ParseError{formatText(translate("La clé « %s » ne vaut que pour une oreille « acoustic »."), path.c_str())};
        } else if (key == "audiogram_db_hl") {
            if (ear.kind != Ear::Kind::Acoustic && ear.kind != Ear::Kind::Implant)
                throw ParseError{formatText(translate("La clé « %s » ne vaut que pour une oreille « acoustic » ou « implant »."), path.c_str())};
        } else if (key == "loudness_growth" || key == "agc") {
            if (ear.kind != Ear::Kind::Implant)
                throw ParseError{formatText(translate("La clé « %s » ne vaut que pour une oreille « implant »."), path.c_str())};
            if (!item.is_boolean()) throw ParseError{formatText(translate("La clé « %s » doit valoir true ou false."), path.c_str())};
            (key == "agc" ? ear.agc : ear.loudnessGrowth) = item.get<bool>();
        } else if (key == "loudness_steepness") {
            if (ear.kind != Ear::Kind::Implant)
                throw ParseError{formatText(translate("La clé « %s » ne vaut que pour une oreille « implant »."), path.c_str())};
            ear.steepness = numberIn(item, path, 1, 10000);
        } else if (key == "input_range_db_spl") {
            if (ear.kind != Ear::Kind::Implant)
                throw ParseError{formatText(translate("La clé « %s » ne vaut que pour une oreille « implant »."), path.c_str())};
            if (!item.is_array() || item.size() != 2)
                throw ParseError{formatText(translate("La clé « %s » doit être une liste de deux niveaux en dB SPL (base, saturation)."), path.c_str())};
            ear.inputBaseDbSpl = numberIn(item[0], path, kLowestLevel, kHighestLevel);
            ear.inputSaturationDbSpl = numberIn(item[1], path, kLowestLevel, kHighestLevel);
            if (!(ear.inputBaseDbSpl < ear.inputSaturationDbSpl))
                throw ParseError{formatText(translate("La clé « %s » doit donner une base plus basse que la saturation."), path.c_str())};
        } else {
            throw ParseError{formatText(translate("Clé inconnue : « %s »."), path.c_str())};
        }
    }

    if (ear.kind == Ear::Kind::Acoustic ||
        (ear.kind == Ear::Kind::Implant && value.find("audiogram_db_hl") != value.end())) {
        const auto audiogram = value.find("audiogram_db_hl");
        const std::string key = side + ".audiogram_db_hl";
        if (audiogram == value.end()) throw ParseError{formatText(translate("La clé « %s » manque."), key.c_str())};
        ear.hasAudiogram = true;
        if (!audiogram->is_object()) throw ParseError{formatText(translate("La clé « %s » doit être un objet."), key.c_str())};
        std::array<double, 7> thresholds{};
        for (std::size_t i = 0; i < kAudiogramKeys.size(); ++i) {
            const auto t = audiogram->find(kAudiogramKeys[i]);
            const std::string tKey = key + "." + kAudiogramKeys[i];
            if (t == audiogram->end()) throw ParseError{formatText(translate("La clé « %s » manque."), tKey.c_str())};
            thresholds[i] = numberIn(*t, tKey, kLowestLoss, kHighestLoss);
        }
        for (const auto& [k, unused] : audiogram->items()) {
            bool known = false;
            for (const char* a : kAudiogramKeys) known = known || k == a;
            if (!known)
                throw ParseError{formatText(translate("Clé inconnue : « %s » (fréquences : 125, 250, 500, 1000, 2000, 4000, 8000)."), (key + "." + k).c_str())};
        }
        ear.audiogram = Audiogram(thresholds);
        if (const auto aid = value.find("aid"); aid != value.end()) {
            const std::string aidText = aid->is_string() ? aid->get<std::string>() : std::string();
            if (aidText == "none") ear.aid = Ear::Aid::None;
            else if (aidText == "NAL-R") ear.aid = Ear::Aid::NalR;
            else throw ParseError{formatText(translate("La clé « %s » doit valoir « none » ou « NAL-R »."), (side + ".aid").c_str())};
        }
    }
    return ear;
}

json earToJson(const Ear& ear) {
    json out = {{"kind", kindName(ear.kind)}};
    if (ear.kind == Ear::Kind::Implant) {
        if (ear.mapPath) out["map"] = *ear.mapPath;
        else if (ear.mapJson) out["map"] = json::parse(*ear.mapJson);
        out["loudness_growth"] = ear.loudnessGrowth;
        out["agc"] = ear.agc;
        out["input_range_db_spl"] = {ear.inputBaseDbSpl, ear.inputSaturationDbSpl};
        out["loudness_steepness"] = ear.steepness;
        if (ear.hasAudiogram) {
            json audiogram = json::object();
            for (std::size_t i = 0; i < kAudiogramKeys.size(); ++i)
                audiogram[kAudiogramKeys[i]] = ear.audiogram.thresholdsDbHl()[i];
            out["audiogram_db_hl"] = audiogram;
        }
    }
    if (ear.kind == Ear::Kind::Acoustic) {
        json audiogram = json::object();
        for (std::size_t i = 0; i < kAudiogramKeys.size(); ++i)
            audiogram[kAudiogramKeys[i]] = ear.audiogram.thresholdsDbHl()[i];
        out["audiogram_db_hl"] = audiogram;
        out["aid"] = ear.aid == Ear::Aid::NalR ? "NAL-R" : "none";
    }
    return out;
}

}  // namespace

Ears Ears::preset(EarsPreset preset) {
    Ears ears;
    ears.left.kind = Ear::Kind::Implant;
    switch (preset) {
        case EarsPreset::Unilateral: ears.right.kind = Ear::Kind::None; break;
        case EarsPreset::Bilateral: ears.right.kind = Ear::Kind::Implant; break;
        case EarsPreset::Bimodal:
            ears.right.kind = Ear::Kind::Acoustic;
            // A typical residual hearing of a bimodal listener: useful lows,
            // a steep slope to profound highs.
            ears.right.audiogram = Audiogram({40, 50, 65, 80, 95, 105, 110});
            ears.right.hasAudiogram = true;
            ears.right.aid = Ear::Aid::NalR;
            break;
        case EarsPreset::SingleSidedDeafness: ears.right.kind = Ear::Kind::Normal; break;
    }
    return ears;
}

const char* Ears::presetName(EarsPreset preset) {
    switch (preset) {
        // Names that stay identifiers; marked so that where they are shown
        // the catalog translates them.
        case EarsPreset::Unilateral: return N_("unilatéral");
        case EarsPreset::Bilateral: return N_("bilatéral");
        case EarsPreset::Bimodal: return N_("bimodal");
        case EarsPreset::SingleSidedDeafness: return N_("surdité unilatérale");
    }
    return "unilatéral";
}

std::optional<EarsPreset> Ears::presetNamed(const std::string& name) {
    for (EarsPreset p : {EarsPreset::Unilateral, EarsPreset::Bilateral, EarsPreset::Bimodal,
                         EarsPreset::SingleSidedDeafness})
        if (name == presetName(p)) return p;
    return std::nullopt;
}

bool Ears::parse(const std::string& text, Ears& ears, std::string& message) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::parse_error& e) {
        message = formatText(translate("Fichier d'oreilles illisible : JSON invalide à l'octet %zu."),
                             static_cast<std::size_t>(e.byte));
        return false;
    } catch (const json::exception&) {
        // A number beyond any double (1e999) is no parse error to the reader, but no value either.
        message = translate("Fichier d'oreilles illisible : un nombre dépasse ce qu'un nombre JSON peut valoir.");
        return false;
    }
    try {
        if (!root.is_object()) throw ParseError{translate("Le fichier d'oreilles doit contenir un objet JSON.")};
        const auto format = root.find("format");
        if (format == root.end()) throw ParseError{translate("La clé « format » manque.")};
        if (!format->is_string() || format->get<std::string>() != "phonara-ears")
            throw ParseError{translate("La clé « format » doit valoir « phonara-ears ».")};
        const auto version = root.find("version");
        if (version == root.end()) throw ParseError{translate("La clé « version » manque.")};
        if (!version->is_number_integer() || version->get<long long>() != kFileVersion)
            throw ParseError{translate("La clé « version » doit valoir 1 (version non prise en charge).")};
        Ears parsed;
        for (const auto& [key, item] : root.items()) {
            if (key == "format" || key == "version") continue;
            if (key == "presentation_level_db_spl")
                parsed.presentationLevelDbSpl = numberIn(item, key, kLowestLevel, kHighestLevel);
            else if (key == "left") parsed.left = parseEar(item, key);
            else if (key == "right") parsed.right = parseEar(item, key);
            else throw ParseError{formatText(translate("Clé inconnue : « %s »."), key.c_str())};
        }
        for (const char* side : {"left", "right"})
            if (!root.contains(side)) throw ParseError{formatText(translate("La clé « %s » manque."), side)};
        ears = std::move(parsed);
        return true;
    } catch (const ParseError& e) {
        message = e.message;
        return false;
    }
}

std::string Ears::toJson() const {
    const json out = {{"format", "phonara-ears"},
                      {"version", kFileVersion},
                      {"presentation_level_db_spl", presentationLevelDbSpl},
                      {"left", earToJson(left)},
                      {"right", earToJson(right)}};
    return out.dump(2) + "\n";
}

}  // namespace phonara
