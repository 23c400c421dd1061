// SPDX-License-Identifier: GPL-3.0-or-later
// The map file: what it accepts, what it refuses and how it says so.

#include "implant/MapFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

namespace phonara {
namespace {

const std::string kGood = R"({
  "format": "phonara-map", "version": 1,
  "contacts": 4, "spacing_mm": 2.0, "insertion_depth_mm": 20,
  "place_map": "greenwood", "duct_length_mm": 34,
  "band_edges_hz": [300, 800, 2000, 5000],
  "off": [2], "off_mode": "reattribuer"
})";

TEST(MapFile, ReadsEveryKey) {
    std::string error;
    const auto map = MapFile::parse(kGood, "enfant.json", error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->contacts, 4);
    EXPECT_EQ(map->spacingMm, 2.0);
    EXPECT_EQ(map->insertion, ImplantMap::Insertion::Depth);
    EXPECT_EQ(map->insertionValue, 20.0);
    EXPECT_EQ(map->placeMap, ImplantMap::PlaceMap::Greenwood);
    EXPECT_EQ(map->ductLengthMm, 34.0);
    EXPECT_EQ(map->bandEdgesHz, (std::vector<double>{300, 800, 2000, 5000}));
    EXPECT_EQ(map->off, std::vector<int>{2});
    EXPECT_EQ(map->offMode, ImplantMap::OffMode::Reattribuer);
}

TEST(MapFile, WrittenMapReadsBackTheSame) {
    ImplantMap map;
    map.contacts = 22;
    map.spacingMm = 0.7;
    map.insertion = ImplantMap::Insertion::Angle;
    map.insertionValue = 390.5;
    map.placeMap = ImplantMap::PlaceMap::SpiralGanglion;
    map.bandEdgesHz = {188.0, 7938.0};
    map.off = {3, 17};
    map.offMode = ImplantMap::OffMode::Trou;
    map.thresholdLevelsDb.assign(22, -38.5);
    map.comfortLevelsDb.assign(22, 1.5);
    const auto dir = std::filesystem::temp_directory_path() / ("phonara-map-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "carte.json").string();
    std::string error;
    ASSERT_TRUE(MapFile::write(map, path, error)) << error;
    const auto back = MapFile::read(path, error);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->name, "carte.json");
    EXPECT_EQ(MapFile::toText(*back), MapFile::toText(map));
    EXPECT_EQ(back->insertionValue, 390.5);
    EXPECT_EQ(back->off, map.off);
    EXPECT_EQ(back->thresholdLevelsDb, map.thresholdLevelsDb);
    EXPECT_EQ(back->comfortLevelsDb, map.comfortLevelsDb);
}

TEST(MapFile, OptionalKeysTakeTheirDefaults) {
    std::string error;
    const auto map = MapFile::parse(
        R"({"format":"phonara-map","version":1,"contacts":12,"spacing_mm":2.4,"insertion_angle_deg":600,"place_map":"none"})",
        "court.json", error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->ductLengthMm, 35.0);
    EXPECT_TRUE(map->bandEdgesHz.empty());
    EXPECT_TRUE(map->off.empty());
    EXPECT_EQ(map->offMode, ImplantMap::OffMode::Reattribuer);
}

struct BadFile {
    const char* what;
    std::string text;
    const char* expected;  // a piece of the message
};

std::string with(const std::string& from, const std::string& to) {
    std::string text = kGood;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

TEST(MapFile, BadFilesGiveAMessageNamingFileAndKeyAndNoMap) {
    const std::vector<BadFile> cases = {
        {"not JSON", "contacts = 12\n", "pas un texte JSON"},
        {"not an object", "[1, 2]", "objet JSON"},
        {"a number beyond any double", with("\"contacts\": 4", "\"contacts\": 1e999"), "un nombre dépasse"},
        {"wrong format", with("\"phonara-map\"", "\"autre\""), "\"format\""},
        {"wrong version", with("\"version\": 1", "\"version\": 2"), "\"version\" vaut 2"},
        {"a later version with keys of its own", R"({"format": "phonara-map", "version": 3, "electrodes": []})",
         "\"version\" vaut 3"},
        {"edges not ascending", with("[300, 800, 2000, 5000]", "[300, 2000, 800, 5000]"),
         "\"band_edges_hz\" doit être strictement croissante : 800 Hz suit 2000 Hz"},
        {"more edges than contacts", with("[300, 800, 2000, 5000]", "[300, 800, 2000, 5000, 7000, 8000]"),
         "\"band_edges_hz\" a 6 bords ; il en faut 4"},
        {"edge beyond the working rate", with("5000]", "15000]"), "\"band_edges_hz\" contient 15000 Hz"},
        {"too many contacts", with("\"contacts\": 4", "\"contacts\": 40"), "\"contacts\" doit être un entier de 1 à 32"},
        {"no contact", with("\"contacts\": 4", "\"contacts\": 0"), "\"contacts\" doit être un entier de 1 à 32"},
        {"fractional contacts", with("\"contacts\": 4", "\"contacts\": 4.5"), "\"contacts\" doit être un entier"},
        {"contact count as text", with("\"contacts\": 4", "\"contacts\": \"4\""), "\"contacts\" doit être un entier"},
        {"off contact out of range", with("\"off\": [2]", "\"off\": [5]"), "\"off\" nomme le contact 5"},
        {"every contact off", with("\"off\": [2]", "\"off\": [1, 2, 3, 4]"), "\"off\" éteint toutes"},
        {"unknown off mode", with("\"reattribuer\"", "\"supprimer\""), "\"off_mode\""},
        {"unknown place map", with("\"greenwood\"", "\"bark\""), "\"place_map\""},
        {"both insertions", with("\"insertion_depth_mm\": 20", "\"insertion_depth_mm\": 20, \"insertion_angle_deg\": 300"),
         "s'excluent"},
        {"no insertion", with("\"insertion_depth_mm\": 20,", ""), "manque"},
        {"insertion deeper than the duct", with("\"insertion_depth_mm\": 20", "\"insertion_depth_mm\": 40"),
         "\"insertion_depth_mm\""},
        {"misspelt key", with("\"spacing_mm\"", "\"spacing\""), "\"spacing\" est inconnue"},
        {"negative spacing", with("\"spacing_mm\": 2.0", "\"spacing_mm\": -1"), "\"spacing_mm\""},
        {"a level per contact", with("\"off\": [2]", "\"off\": [2], \"comfort_levels_db\": [0, 0]"),
         "\"comfort_levels_db\" a 2 valeurs ; il en faut une par contact (4)"},
        {"levels as text", with("\"off\": [2]", "\"off\": [2], \"threshold_levels_db\": \"bas\""),
         "\"threshold_levels_db\" doit être une liste de nombres"},
        {"a level out of range", with("\"off\": [2]", "\"off\": [2], \"threshold_levels_db\": [-40, -40, -40, -400]"),
         "\"threshold_levels_db\" contient -400 dB"},
        {"comfort under threshold", with("\"off\": [2]", "\"off\": [2], \"comfort_levels_db\": [0, 0, -50, 0]"),
         "le contact 3 a un niveau de confort (-50 dB"},
        {"spacing and positions", with("\"spacing_mm\": 2.0", "\"spacing_mm\": 2.0, \"positions_mm\": [0, 1, 2, 3]"),
         "\"positions_mm\" s'excluent"},
        {"positions not ascending", with("\"spacing_mm\": 2.0", "\"positions_mm\": [0, 2, 1.5, 3]"),
         "\"positions_mm\" doit monter d'un contact au suivant, de plus de 0 et au plus 50 mm (contact 3"},
        {"positions not from 0", with("\"spacing_mm\": 2.0", "\"positions_mm\": [1, 2, 3, 4]"),
         "\"positions_mm\" commence par 1"},
        {"fewer positions than contacts", with("\"spacing_mm\": 2.0", "\"positions_mm\": [0, 2, 4]"),
         "\"positions_mm\" donne 3 positions : il en faut une par contact (4)"},
        {"positions as text", with("\"spacing_mm\": 2.0", "\"positions_mm\": \"0 1 2 3\""),
         "\"positions_mm\" doit être une liste de nombres"},
    };
    for (const BadFile& c : cases) {
        std::string error;
        EXPECT_FALSE(MapFile::parse(c.text, "carte-de-lea.json", error)) << c.what;
        EXPECT_NE(error.find("carte-de-lea.json"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    }
}

// Each contact's distance from the most apical one instead of one spacing:
// read, written back as such, and placing the contacts; the interaction
// weighs the real distances.
TEST(MapFile, PositionsInsteadOfASpacing) {
    std::string error;
    std::string text = kGood;
    text.replace(text.find("\"spacing_mm\": 2.0"), 17, "\"positions_mm\": [0, 1.5, 4, 5]");
    const auto map = MapFile::parse(text, "inegal.json", error);
    ASSERT_TRUE(map) << error;
    EXPECT_EQ(map->positionsMm, (std::vector<double>{0, 1.5, 4, 5}));
    EXPECT_EQ(map->contactPositionsMm(), map->positionsMm);
    const std::vector<double> depths = map->contactDepthsMm();
    EXPECT_EQ(depths, (std::vector<double>{20, 18.5, 16, 15}));
    const auto layout = map->layout(SimParams{});
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->positions, (std::vector<double>{0, 4, 5}));  // contact 2 is off
    const std::string written = MapFile::toText(*map);
    EXPECT_NE(written.find("\"positions_mm\""), std::string::npos);
    EXPECT_EQ(written.find("\"spacing_mm\""), std::string::npos);
    const auto back = MapFile::parse(written, "inegal.json", error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->positionsMm, map->positionsMm);

    // A spacing still gives evenly spaced contacts and is written as before.
    const auto even = MapFile::parse(kGood, "enfant.json", error);
    ASSERT_TRUE(even) << error;
    EXPECT_TRUE(even->positionsMm.empty());
    EXPECT_EQ(even->contactPositionsMm(), (std::vector<double>{0, 2, 4, 6}));
    EXPECT_EQ(even->layout(SimParams{})->positions, (std::vector<double>{0, 4, 6}));
    EXPECT_NE(MapFile::toText(*even).find("\"spacing_mm\": 2.0"), std::string::npos);
}

TEST(MapFile, MissingFileIsNamed) {
    std::string error;
    EXPECT_FALSE(MapFile::read("/nonexistent/carte.json", error));
    EXPECT_NE(error.find("/nonexistent/carte.json"), std::string::npos);
}

}  // namespace
}  // namespace phonara
