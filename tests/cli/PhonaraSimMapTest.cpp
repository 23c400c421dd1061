// SPDX-License-Identifier: GPL-3.0-or-later
// phonara-sim --map: the real executable with map files.

#include "batch/Manifest.h"
#include "batch/Sha256.h"
#include "implant/MapFile.h"
#include "implant/MapPresets.h"
#include "params/SimParams.h"
#include "tests/cli/PhonaraSimFixture.h"

#include <filesystem>
#include <string>

namespace phonara {
namespace {

namespace fs = std::filesystem;

// Each test starts from a fresh folder holding a 0.5 s, 16 kHz mono sound made by sox.
class PhonaraSimMap : public test::PhonaraSimFixture {
protected:
    void SetUp() override {
        // The base SetUp must run first, since it creates dir_.
        PhonaraSimFixture::SetUp();
        sound_ = dir_ / "voix.wav";
        sox("-n -r 16000 -b 16 -c 1 " + q(sound_) + " synth 0.5 sine 200-3000 sine 1300");
    }

    fs::path sound_;
};

// The runs without and with the map write the same output name, so each gets its own folder.
TEST_F(PhonaraSimMap, MapChangesTheResultAndTheManifestRecordsIt) {
    const std::string text = R"({"format": "phonara-map", "version": 1, "contacts": 16, "spacing_mm": 1.1,
 "insertion_angle_deg": 450, "place_map": "greenwood", "band_edges_hz": [250, 8700], "off": [4], "off_mode": "trou"})";
    const fs::path map = write("carte.json", text);
    const fs::path manifest = dir_ / "manifeste.csv";
    std::string err;
    fs::create_directories(dir_ / "sans");
    fs::create_directories(dir_ / "avec");
    ASSERT_EQ(run("-o " + q(dir_ / "sans") + " " + q(sound_), err), 0)
        << err;
    ASSERT_EQ(run("-o " + q(dir_ / "avec") + " --map " + q(map) +
                      " --manifest " + q(manifest) + " " + q(sound_),
                  err),
              0)
        << err;
    // The only requirement is that the map changes the output bytes.
    EXPECT_NE(test::slurp((dir_ / "sans" / "voix_cis0.wav").string()),
              test::slurp((dir_ / "avec" / "voix_cis0.wav").string()));

    std::vector<ManifestRow> rows;
    ASSERT_TRUE(Manifest(manifest.string()).read(rows, err)) << err;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "done");
    EXPECT_EQ(rows[0].mapSha256, *sha256OfFile(map.string()));
    // The manifest stores the map file's text verbatim, besides its SHA-256.
    EXPECT_EQ(rows[0].map, text);
}

// A map built from the default parameters must reproduce the no-map result byte for byte.
TEST_F(PhonaraSimMap, ParametersMapWrittenOutGivesTheSameFileAsNoMap) {
    const SimParams params;
    // The preset is written out as map text with default SimParams, the same parameters the runs
    // below use.
    const fs::path map = write("parametres.json", MapFile::toText(*MapPresets::find(MapPresets::kParameters, params)));
    std::string err;
    fs::create_directories(dir_ / "sans");
    fs::create_directories(dir_ / "avec");
    ASSERT_EQ(run("-o " + q(dir_ / "sans") + " " + q(sound_), err), 0);
    ASSERT_EQ(run("-o " + q(dir_ / "avec") + " --map " + q(map) +
                      " " + q(sound_),
                  err),
              0)
        << err;
    EXPECT_EQ(test::slurp((dir_ / "sans" / "voix_cis0.wav").string()),
              test::slurp((dir_ / "avec" / "voix_cis0.wav").string()));
}

// Each refused map gives exit status 2 and an error naming both the file and the offending part.
TEST_F(PhonaraSimMap, BadMapIsNamedAndNothingIsSimulated) {
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"pas du JSON", "JSON"},
        {R"({"format": "phonara-map", "version": 1, "contacts": 40, "spacing_mm": 1, "insertion_depth_mm": 20,
             "place_map": "greenwood"})",
         "\"contacts\""},
    };
    for (const auto& c : cases) {
        const fs::path map = write("mauvaise.json", c.text);
        std::string err;
        // The same file name is rewritten for each case.
        EXPECT_EQ(run("--map " + q(map) + " " + q(sound_), err), 2);
        EXPECT_NE(err.find("mauvaise.json"), std::string::npos) << err;
        EXPECT_NE(err.find(c.key), std::string::npos) << err;
        // No output is written for either refused map.
        EXPECT_FALSE(fs::exists(dir_ / "voix_cis0.wav"));
    }
}

// --describe reads the same options as a run: with a map, the edges it names
// are those of the map's layout, not of the parameters.
TEST_F(PhonaraSimMap, DescribeNamesTheMapsBandsInBothLanguages) {
    const fs::path map = write("carte.json", R"({"format": "phonara-map", "version": 1, "contacts": 16, "spacing_mm": 1.1,
 "insertion_angle_deg": 450, "place_map": "greenwood", "band_edges_hz": [250, 8700], "off": [4], "off_mode": "trou"})");
    // The rate given by --set must match the 900 set on params below, or the recomputed band edges
    // would differ.
    const test::SimRun described = sim("-q --describe --set rate=900 --map " + q(map));
    ASSERT_EQ(described.status, 0) << described.err;
    const std::string& text = described.out;
    std::string err;
    EXPECT_NE(text.find("# Description du traitement"), std::string::npos);
    EXPECT_NE(text.find("# Processing description"), std::string::npos);
    // The description applies the --set rate rather than the default.
    EXPECT_NE(text.find("900 pulses per second"), std::string::npos);

    SimParams params;
    params.rate.set(900);
    const std::optional<ImplantMap> read = MapFile::read(map.string(), err);
    ASSERT_TRUE(read) << err;
    // The layout is recomputed here from the same map and rate to learn the edges the description
    // should print.
    const std::optional<ChannelLayout> layout = read->layout(params);
    ASSERT_TRUE(layout);
    // Each channel's table row is numbered from 1 and shows analysis low/high and synthesis
    // low/high in Hz with one decimal.
    for (std::size_t c = 0; c < layout->analysis.count(); ++c) {
        char edges[96];
        std::snprintf(edges, sizeof edges, "| %zu | %.1f | %.1f | %.1f | %.1f |", c + 1, layout->analysis.low[c],
                      layout->analysis.high[c], layout->synthesis.low[c], layout->synthesis.high[c]);
        EXPECT_NE(text.find(edges), std::string::npos) << edges;
    }
}

TEST_F(PhonaraSimMap, DescribeRefusesAnUnknownLanguageAndABadMap) {
    const fs::path bad = write("mauvaise.json", "pas du JSON");
    std::string err;
    // "de" is not an accepted language, and the error names the option.
    EXPECT_EQ(run("--describe=de", err), 2);
    EXPECT_NE(err.find("--describe"), std::string::npos) << err;
    // The map is checked even when the command only describes, and the error names the file.
    EXPECT_EQ(run("--describe=en --map " + q(bad), err), 2);
    EXPECT_NE(err.find("mauvaise.json"), std::string::npos) << err;
}

}  // namespace
}  // namespace phonara
