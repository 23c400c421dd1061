// SPDX-License-Identifier: GPL-3.0-or-later
// The two ears: presets, and the versioned ears file with its French messages.

#include "hearing/Ears.h"

#include <gtest/gtest.h>

#include <string>

namespace phonara {
namespace {

TEST(Ears, PresetsNameTheUsualCases) {
    struct Case {
        const char* name;
        Ear::Kind right;
    };
    for (const Case c : {Case{"unilatéral", Ear::Kind::None}, Case{"bilatéral", Ear::Kind::Implant},
                         Case{"bimodal", Ear::Kind::Acoustic}, Case{"surdité unilatérale", Ear::Kind::Normal}}) {
        const auto preset = Ears::presetNamed(c.name);
        ASSERT_TRUE(preset) << c.name;
        EXPECT_STREQ(Ears::presetName(*preset), c.name);
        const Ears ears = Ears::preset(*preset);
        EXPECT_EQ(ears.left.kind, Ear::Kind::Implant) << c.name;
        EXPECT_EQ(ears.right.kind, c.right) << c.name;
        EXPECT_EQ(ears.presentationLevelDbSpl, 65.0);
        // Every preset survives its own file.
        Ears back;
        std::string message;
        ASSERT_TRUE(Ears::parse(ears.toJson(), back, message)) << message;
        EXPECT_EQ(back, ears) << c.name;
    }
    EXPECT_FALSE(Ears::presetNamed("unilateral"));
    EXPECT_EQ(Ears{}, Ears::preset(EarsPreset::Unilateral));
}

TEST(Ears, ReadsAFileAsScriptsWriteIt) {
    const std::string text = R"({
      "format": "phonara-ears", "version": 1, "presentation_level_db_spl": 70.5,
      "left": {"kind": "implant", "map": "maps/gauche.json"},
      "right": {"kind": "acoustic", "aid": "NAL-R",
                "audiogram_db_hl": {"125": 20, "250": 25, "500": 40, "1000": 60, "2000": 80, "4000": 90, "8000": 100}}
    })";
    Ears ears;
    std::string message;
    ASSERT_TRUE(Ears::parse(text, ears, message)) << message;
    EXPECT_EQ(ears.presentationLevelDbSpl, 70.5);
    EXPECT_EQ(ears.left.kind, Ear::Kind::Implant);
    EXPECT_EQ(ears.left.mapPath, "maps/gauche.json");
    EXPECT_EQ(ears.right.kind, Ear::Kind::Acoustic);
    EXPECT_EQ(ears.right.aid, Ear::Aid::NalR);
    EXPECT_EQ(ears.right.audiogram, Audiogram({20, 25, 40, 60, 80, 90, 100}));

    // A map given inline, no presentation level (65 dB SPL), an acoustic ear without aid.
    ASSERT_TRUE(Ears::parse(R"({"format": "phonara-ears", "version": 1,
        "left": {"kind": "implant", "map": {"electrodes": 22}},
        "right": {"kind": "acoustic", "audiogram_db_hl": {"125": 0, "250": 0, "500": 0, "1000": 0, "2000": 0,
                  "4000": 0, "8000": -10}}})",
                            ears, message))
        << message;
    EXPECT_EQ(ears.presentationLevelDbSpl, 65.0);
    EXPECT_EQ(ears.left.mapJson, R"({"electrodes":22})");
    EXPECT_FALSE(ears.left.mapPath);
    EXPECT_EQ(ears.right.aid, Ear::Aid::None);
    Ears back;
    ASSERT_TRUE(Ears::parse(ears.toJson(), back, message)) << message;
    EXPECT_EQ(back, ears);
}

TEST(Ears, AnImplantCarriesItsLevelsAndResidualHearing) {
    const std::string text = R"({"format": "phonara-ears", "version": 1,
        "left": {"kind": "implant", "loudness_growth": true, "agc": true, "input_range_db_spl": [30, 70],
                 "loudness_steepness": 100,
                 "audiogram_db_hl": {"125": 30, "250": 40, "500": 70, "1000": 90, "2000": 100, "4000": 110, "8000": 120}},
        "right": {"kind": "none"}})";
    Ears ears;
    std::string message;
    ASSERT_TRUE(Ears::parse(text, ears, message)) << message;
    EXPECT_TRUE(ears.left.loudnessGrowth);
    EXPECT_TRUE(ears.left.agc);
    EXPECT_EQ(ears.left.inputBaseDbSpl, 30.0);
    EXPECT_EQ(ears.left.inputSaturationDbSpl, 70.0);
    EXPECT_EQ(ears.left.steepness, 100.0);
    EXPECT_TRUE(ears.left.hasAudiogram);
    EXPECT_EQ(ears.left.audiogram, Audiogram({30, 40, 70, 90, 100, 110, 120}));
    Ears back;
    ASSERT_TRUE(Ears::parse(ears.toJson(), back, message)) << message;
    EXPECT_EQ(back, ears);
}

TEST(Ears, ABadFileGetsAFrenchMessageNamingTheKey) {
    const std::string ok = R"("format": "phonara-ears", "version": 1)";
    const std::string implant = R"("left": {"kind": "implant"})";
    const std::string normal = R"("right": {"kind": "normal"})";
    const std::string audiogram =
        R"("audiogram_db_hl": {"125": 0, "250": 0, "500": 0, "1000": 0, "2000": 0, "4000": 0, "8000": 0})";
    struct Case {
        std::string text, expected;
    };
    const Case cases[] = {
        {"{\"format\": ", "JSON invalide"},
        {"[1, 2]", "un objet JSON"},
        {"{" + ok + R"(, "presentation_level_db_spl": 1e999, )" + implant + ", " + normal + "}",
         "un nombre dépasse"},
        {"{" + implant + ", " + normal + "}", "La clé « format » manque."},
        {R"({"format": "phonara-map", "version": 1, )" + implant + ", " + normal + "}", "« format » doit valoir"},
        {R"({"format": "phonara-ears", )" + implant + ", " + normal + "}", "La clé « version » manque."},
        {R"({"format": "phonara-ears", "version": 2, )" + implant + ", " + normal + "}", "« version » doit valoir 1"},
        {R"({"format": "phonara-ears", "version": "1", )" + implant + ", " + normal + "}", "« version »"},
        {"{" + ok + ", " + implant + "}", "La clé « right » manque."},
        {"{" + ok + R"(, "presentation_level_db_spl": "fort", )" + implant + ", " + normal + "}",
         "« presentation_level_db_spl » doit être un nombre"},
        {"{" + ok + R"(, "presentation_level_db_spl": 400, )" + implant + ", " + normal + "}",
         "« presentation_level_db_spl »"},
        {"{" + ok + ", " + implant + R"(, "right": {"kind": "aid"}})", "« right.kind » doit valoir"},
        {"{" + ok + ", " + implant + R"(, "right": {}})", "La clé « right.kind » manque."},
        {"{" + ok + ", " + implant + R"(, "right": "normal"})", "« right » doit être un objet"},
        {"{" + ok + ", " + implant + R"(, "right": {"kind": "acoustic"}})", "« right.audiogram_db_hl » manque"},
        {"{" + ok + ", " + implant + R"(, "right": {"kind": "acoustic", "audiogram_db_hl": {"125": 0}}})",
         "« right.audiogram_db_hl.250 » manque"},
        {"{" + ok + ", " + implant + R"(, "right": {"kind": "acoustic", "audiogram_db_hl": {"125": 0, "250": 0,
           "500": 0, "1000": "x", "2000": 0, "4000": 0, "8000": 0}}})",
         "« right.audiogram_db_hl.1000 » doit être un nombre"},
        {"{" + ok + ", " + implant + R"(, "right": {"kind": "acoustic", "audiogram_db_hl": {"125": 0, "250": 0,
           "500": 0, "750": 0, "1000": 0, "2000": 0, "4000": 0, "8000": 0}}})",
         "Clé inconnue : « right.audiogram_db_hl.750 »"},
        {"{" + ok + ", " + implant + R"(, "right": {"kind": "acoustic", "aid": "DSL", )" + audiogram + "}}",
         "« right.aid » doit valoir « none » ou « NAL-R »"},
        {"{" + ok + ", " + implant + R"(, "right": {"kind": "normal", )" + audiogram + "}}",
         "« right.audiogram_db_hl » ne vaut que pour une oreille « acoustic »"},
        {"{" + ok + R"(, "left": {"kind": "none", "map": "a.json"}, )" + normal + "}",
         "« left.map » ne vaut que pour une oreille « implant »"},
        {"{" + ok + R"(, "left": {"kind": "implant", "map": 3}, )" + normal + "}", "« left.map » doit être"},
        {"{" + ok + ", " + implant + ", " + normal + R"(, "centre": {}})", "Clé inconnue : « centre »"},
        {"{" + ok + R"(, "left": {"kind": "implant", "agc": "oui"}, )" + normal + "}",
         "« left.agc » doit valoir true ou false"},
        {"{" + ok + ", " + implant + R"(, "right": {"kind": "normal", "loudness_growth": true}})",
         "« right.loudness_growth » ne vaut que pour une oreille « implant »"},
        {"{" + ok + R"(, "left": {"kind": "implant", "input_range_db_spl": [65, 25]}, )" + normal + "}",
         "« left.input_range_db_spl » doit donner une base plus basse"},
        {"{" + ok + R"(, "left": {"kind": "implant", "input_range_db_spl": 25}, )" + normal + "}",
         "« left.input_range_db_spl » doit être une liste"},
        {"{" + ok + R"(, "left": {"kind": "implant", "loudness_steepness": 0}, )" + normal + "}",
         "« left.loudness_steepness » doit être un nombre"},
        {"{" + ok + R"(, "left": {"kind": "implant", "maps": "a.json"}, )" + normal + "}",
         "Clé inconnue : « left.maps »"},
    };
    for (const Case& c : cases) {
        Ears ears = Ears::preset(EarsPreset::Bimodal);
        const Ears before = ears;
        std::string message;
        EXPECT_FALSE(Ears::parse(c.text, ears, message)) << c.text;
        EXPECT_NE(message.find(c.expected), std::string::npos) << "message: " << message << "\nfile: " << c.text;
        EXPECT_EQ(ears, before) << "a refused file changes nothing";
    }
}

}  // namespace
}  // namespace phonara
