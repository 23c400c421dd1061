// SPDX-License-Identifier: GPL-3.0-or-later
#include "implant/MapFile.h"

#include "i18n/Translate.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace phonara {

namespace {

using nlohmann::json;

constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One broken rule of the file, with its key.
struct Refusal {
    std::string text;
};

double number(const json& doc, const char* key) {
    const json& v = doc.at(key);
    if (!v.is_number() || !std::isfinite(v.get<double>()))
        throw Refusal{formatText(translate("la clé \"%s\" doit être un nombre."), key)};
    return v.get<double>();
}

// The value of `key`, or each item of the list `key` when `item`.
int integer(const json& v, const char* key, bool item) {
    if (!v.is_number_integer() && !(v.is_number_unsigned()))
        throw Refusal{formatText(item ? translate("chaque numéro de la clé \"%s\" doit être un entier.")
                                      : translate("la clé \"%s\" doit être un entier."),
                                 key)};
    const auto n = v.get<long long>();
    if (n < -1000000 || n > 1000000)
        throw Refusal{formatText(item ? translate("chaque numéro de la clé \"%s\" est hors de toute plage raisonnable.")
                                      : translate("la clé \"%s\" est hors de toute plage raisonnable."),
                                 key)};
    return static_cast<int>(n);
}

std::string text(const json& doc, const char* key) {
    const json& v = doc.at(key);
    if (!v.is_string()) throw Refusal{formatText(translate("la clé \"%s\" doit être un texte."), key)};
    return v.get<std::string>();
}

ImplantMap fromJson(const json& doc) {
    if (!doc.is_object()) throw Refusal{translate("le fichier doit contenir un objet JSON { ... }.")};
    static const std::set<std::string> known = {
        "format",         "version",   "contacts",      "spacing_mm", "positions_mm", "insertion_angle_deg", "insertion_depth_mm",
        "place_map",      "duct_length_mm", "band_edges_hz", "off",    "off_mode",
        "threshold_levels_db", "comfort_levels_db"};
    // What the file is and which version, before anything that version means.
    for (const char* key : {"format", "version"})
        if (!doc.contains(key)) throw Refusal{formatText(translate("la clé \"%s\" manque."), key)};
    if (text(doc, "format") != "phonara-map")
        throw Refusal{translate("la clé \"format\" doit valoir \"phonara-map\".")};
    if (!doc.at("version").is_number_integer() || doc.at("version").get<long long>() != MapFile::kVersion)
        throw Refusal{formatText(translate("la clé \"version\" vaut %s : cette version de Phonara lit les cartes de version 1."),
                                 doc.at("version").dump().c_str())};
    for (const auto& item : doc.items())
        if (!known.count(item.key()))
            throw Refusal{formatText(translate("la clé \"%s\" est inconnue."), item.key().c_str())};
    if (doc.contains("spacing_mm") && doc.contains("positions_mm"))
        throw Refusal{translate("les clés \"spacing_mm\" et \"positions_mm\" s'excluent : n'en garder qu'une.")};
    for (const char* key : {"contacts", doc.contains("positions_mm") ? "positions_mm" : "spacing_mm", "place_map"})
        if (!doc.contains(key)) throw Refusal{formatText(translate("la clé \"%s\" manque."), key)};

    ImplantMap map;
    map.contacts = integer(doc.at("contacts"), "contacts", false);
    if (doc.contains("positions_mm")) {
        const json& positions = doc.at("positions_mm");
        if (!positions.is_array()) throw Refusal{translate("la clé \"positions_mm\" doit être une liste de nombres.")};
        if (positions.size() > ImplantMap::kMaxContacts)
            throw Refusal{formatText(translate("la clé \"positions_mm\" a %zu positions, plus qu'il n'y a de contacts "
                                               "possibles (au plus 32)."),
                                     positions.size())};
        for (const json& p : positions) {
            if (!p.is_number() || !std::isfinite(p.get<double>()))
                throw Refusal{translate("la clé \"positions_mm\" doit être une liste de nombres.")};
            map.positionsMm.push_back(p.get<double>());
        }
        // The mean spacing, for what shows one spacing (the map dialog).
        if (map.positionsMm.size() > 1)
            map.spacingMm = map.positionsMm.back() / static_cast<double>(map.positionsMm.size() - 1);
    } else {
        map.spacingMm = number(doc, "spacing_mm");
    }
    const bool angle = doc.contains("insertion_angle_deg"), depth = doc.contains("insertion_depth_mm");
    if (angle == depth)
        throw Refusal{angle ? translate("les clés \"insertion_angle_deg\" et \"insertion_depth_mm\" s'excluent : "
                                        "n'en garder qu'une.")
                            : translate("la clé \"insertion_angle_deg\" ou \"insertion_depth_mm\" manque.")};
    map.insertion = angle ? ImplantMap::Insertion::Angle : ImplantMap::Insertion::Depth;
    map.insertionValue = number(doc, angle ? "insertion_angle_deg" : "insertion_depth_mm");
    const std::string place = text(doc, "place_map");
    if (place == "greenwood")
        map.placeMap = ImplantMap::PlaceMap::Greenwood;
    else if (place == "spiral_ganglion")
        map.placeMap = ImplantMap::PlaceMap::SpiralGanglion;
    else if (place == "none")
        map.placeMap = ImplantMap::PlaceMap::None;
    else
        throw Refusal{formatText(translate("la clé \"place_map\" doit valoir \"greenwood\", \"spiral_ganglion\" ou "
                                           "\"none\" (lu : \"%s\")."),
                                 place.c_str())};
    if (doc.contains("duct_length_mm")) map.ductLengthMm = number(doc, "duct_length_mm");
    if (doc.contains("band_edges_hz")) {
        const json& edges = doc.at("band_edges_hz");
        if (!edges.is_array()) throw Refusal{translate("la clé \"band_edges_hz\" doit être une liste de nombres.")};
        if (edges.size() > ImplantMap::kMaxContacts + 1)
            throw Refusal{formatText(translate("la clé \"band_edges_hz\" a %zu bords, plus qu'il n'y a de contacts "
                                               "possibles (au plus 33 bords)."),
                                     edges.size())};
        for (const json& e : edges) {
            if (!e.is_number() || !std::isfinite(e.get<double>()))
                throw Refusal{translate("la clé \"band_edges_hz\" doit être une liste de nombres.")};
            map.bandEdgesHz.push_back(e.get<double>());
        }
    }
    if (doc.contains("off")) {
        const json& off = doc.at("off");
        if (!off.is_array()) throw Refusal{translate("la clé \"off\" doit être une liste de numéros de contacts.")};
        if (off.size() > ImplantMap::kMaxContacts)
            throw Refusal{translate("la clé \"off\" nomme plus de contacts qu'il n'y en a.")};
        for (const json& c : off) map.off.push_back(integer(c, "off", true));
    }
    if (doc.contains("off_mode")) {
        const std::string mode = text(doc, "off_mode");
        if (mode == "reattribuer")
            map.offMode = ImplantMap::OffMode::Reattribuer;
        else if (mode == "trou")
            map.offMode = ImplantMap::OffMode::Trou;
        else
            throw Refusal{formatText(translate("la clé \"off_mode\" doit valoir \"reattribuer\" ou \"trou\" (lu : \"%s\")."),
                                     mode.c_str())};
    }
    for (const char* key : {"threshold_levels_db", "comfort_levels_db"}) {
        if (!doc.contains(key)) continue;
        const json& levels = doc.at(key);
        if (!levels.is_array() || levels.size() > ImplantMap::kMaxContacts)
            throw Refusal{formatText(translate("la clé \"%s\" doit être une liste de nombres, un par contact."), key)};
        auto& into = key[0] == 't' ? map.thresholdLevelsDb : map.comfortLevelsDb;
        for (const json& l : levels) {
            if (!l.is_number() || !std::isfinite(l.get<double>()))
                throw Refusal{formatText(translate("la clé \"%s\" doit être une liste de nombres, un par contact."), key)};
            into.push_back(l.get<double>());
        }
    }
    if (const std::string problem = map.problem(); !problem.empty()) throw Refusal{problem};
    return map;
}

}  // namespace

std::optional<ImplantMap> MapFile::parse(const std::string& content, const std::string& source,
                                         std::string& error) {
    // Every refusal names the map: "Carte « x.json » : <why>".
    const auto refused = [&](const std::string& why) {
        return formatText(translate("Carte « %s » : %s"), source.c_str(), why.c_str());
    };
    json doc;
    try {
        doc = json::parse(content);
    } catch (const json::parse_error& e) {
        error = refused(formatText(translate("ce n'est pas un texte JSON valable (erreur à l'octet %zu)."),
                                   static_cast<std::size_t>(e.byte)));
        return std::nullopt;
    } catch (const json::exception&) {
        // A number beyond any double (1e999) is no parse error to the reader, but no value either.
        error = refused(translate("un nombre dépasse ce qu'un nombre JSON peut valoir."));
        return std::nullopt;
    }
    try {
        ImplantMap map = fromJson(doc);
        map.name = source;
        return map;
    } catch (const Refusal& r) {
        error = refused(r.text);
    } catch (const json::exception&) {
        error = refused(translate("une valeur n'a pas le type attendu."));
    }
    return std::nullopt;
}

std::optional<ImplantMap> MapFile::read(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = formatText(translate("Carte « %s » : le fichier ne peut pas être ouvert."), path.c_str());
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (content.size() > kMaxFileBytes) {
            error = formatText(translate("Carte « %s » : le fichier dépasse 1 Mo, ce n'est pas une carte."), path.c_str());
            return std::nullopt;
        }
    }
    auto map = parse(content, path, error);
    if (map) map->name = fileName(path);
    return map;
}

std::string MapFile::toText(const ImplantMap& map) {
    // Keys in the documented order, as a person reads them.
    nlohmann::ordered_json doc;
    doc["format"] = "phonara-map";
    doc["version"] = kVersion;
    doc["contacts"] = map.contacts;
    if (map.positionsMm.empty())
        doc["spacing_mm"] = map.spacingMm;
    else
        doc["positions_mm"] = map.positionsMm;
    if (map.insertion == ImplantMap::Insertion::Angle)
        doc["insertion_angle_deg"] = map.insertionValue;
    else
        doc["insertion_depth_mm"] = map.insertionValue;
    doc["place_map"] = placeMapKey(map.placeMap);
    doc["duct_length_mm"] = map.ductLengthMm;
    if (!map.bandEdgesHz.empty()) doc["band_edges_hz"] = map.bandEdgesHz;
    doc["off"] = map.off;
    doc["off_mode"] = offModeKey(map.offMode);
    if (!map.thresholdLevelsDb.empty()) doc["threshold_levels_db"] = map.thresholdLevelsDb;
    if (!map.comfortLevelsDb.empty()) doc["comfort_levels_db"] = map.comfortLevelsDb;
    return doc.dump(2) + "\n";
}

bool MapFile::write(const ImplantMap& map, const std::string& path, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << toText(map);
    out.close();
    if (!out) {
        error = formatText(translate("Carte « %s » : le fichier ne peut pas être écrit."), path.c_str());
        return false;
    }
    return true;
}

}  // namespace phonara
