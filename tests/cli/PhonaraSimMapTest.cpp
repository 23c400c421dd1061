// SPDX-License-Identifier: GPL-3.0-or-later
// phonara-sim --map: the real executable with map files.

#include "batch/Manifest.h"
#include "batch/Sha256.h"
#include "implant/MapFile.h"
#include "implant/MapPresets.h"
#include "params/SimParams.h"
#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace phonara {
namespace {

namespace fs = std::filesystem;

class PhonaraSimMap : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("phonara-sim-map-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        sound_ = dir_ / "voix.wav";
        ASSERT_EQ(std::system(("sox -n -r 16000 -b 16 -c 1 " + test::shellQuote(sound_.string()) +
                               " synth 0.5 sine 200-3000 sine 1300 2>/dev/null")
                                  .c_str()),
                  0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Exit status; stderr in `err`.
    int run(const std::string& args, std::string& err) const {
        const fs::path errFile = dir_ / "stderr.txt";
        const int raw = std::system(
            (std::string(PHONARA_SIM) + " -q " + args + " 2>" + test::shellQuote(errFile.string())).c_str());
        err = test::slurp(errFile.string());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    fs::path write(const std::string& name, const std::string& text) const {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path dir_, sound_;
};

TEST_F(PhonaraSimMap, MapChangesTheResultAndTheManifestRecordsIt) {
    const std::string text = R"({"format": "phonara-map", "version": 1, "contacts": 16, "spacing_mm": 1.1,
 "insertion_angle_deg": 450, "place_map": "greenwood", "band_edges_hz": [250, 8700], "off": [4], "off_mode": "trou"})";
    const fs::path map = write("carte.json", text);
    const fs::path manifest = dir_ / "manifeste.csv";
    std::string err;
    fs::create_directories(dir_ / "sans");
    fs::create_directories(dir_ / "avec");
    ASSERT_EQ(run("-o " + test::shellQuote((dir_ / "sans").string()) + " " + test::shellQuote(sound_.string()), err), 0)
        << err;
    ASSERT_EQ(run("-o " + test::shellQuote((dir_ / "avec").string()) + " --map " + test::shellQuote(map.string()) +
                      " --manifest " + test::shellQuote(manifest.string()) + " " + test::shellQuote(sound_.string()),
                  err),
              0)
        << err;
    EXPECT_NE(test::slurp((dir_ / "sans" / "voix_cis0.wav").string()),
              test::slurp((dir_ / "avec" / "voix_cis0.wav").string()));

    std::vector<ManifestRow> rows;
    ASSERT_TRUE(Manifest(manifest.string()).read(rows, err)) << err;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "done");
    EXPECT_EQ(rows[0].mapSha256, *sha256OfFile(map.string()));
    EXPECT_EQ(rows[0].map, text);
}

TEST_F(PhonaraSimMap, ParametersMapWrittenOutGivesTheSameFileAsNoMap) {
    const SimParams params;
    const fs::path map = write("parametres.json", MapFile::toText(*MapPresets::find(MapPresets::kParameters, params)));
    std::string err;
    fs::create_directories(dir_ / "sans");
    fs::create_directories(dir_ / "avec");
    ASSERT_EQ(run("-o " + test::shellQuote((dir_ / "sans").string()) + " " + test::shellQuote(sound_.string()), err), 0);
    ASSERT_EQ(run("-o " + test::shellQuote((dir_ / "avec").string()) + " --map " + test::shellQuote(map.string()) +
                      " " + test::shellQuote(sound_.string()),
                  err),
              0)
        << err;
    EXPECT_EQ(test::slurp((dir_ / "sans" / "voix_cis0.wav").string()),
              test::slurp((dir_ / "avec" / "voix_cis0.wav").string()));
}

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
        EXPECT_EQ(run("--map " + test::shellQuote(map.string()) + " " + test::shellQuote(sound_.string()), err), 2);
        EXPECT_NE(err.find("mauvaise.json"), std::string::npos) << err;
        EXPECT_NE(err.find(c.key), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir_ / "voix_cis0.wav"));
    }
}

// --describe reads the same options as a run: with a map, the edges it names
// are those of the map's layout, not of the parameters.
TEST_F(PhonaraSimMap, DescribeNamesTheMapsBandsInBothLanguages) {
    const fs::path map = write("carte.json", R"({"format": "phonara-map", "version": 1, "contacts": 16, "spacing_mm": 1.1,
 "insertion_angle_deg": 450, "place_map": "greenwood", "band_edges_hz": [250, 8700], "off": [4], "off_mode": "trou"})");
    const fs::path out = dir_ / "description.md";
    std::string err;
    ASSERT_EQ(run("--describe --set rate=900 --map " + test::shellQuote(map.string()) + " >" +
                      test::shellQuote(out.string()),
                  err),
              0)
        << err;
    const std::string text = test::slurp(out.string());
    EXPECT_NE(text.find("# Description du traitement"), std::string::npos);
    EXPECT_NE(text.find("# Processing description"), std::string::npos);
    EXPECT_NE(text.find("900 pulses per second"), std::string::npos);

    SimParams params;
    params.rate.set(900);
    const std::optional<ImplantMap> read = MapFile::read(map.string(), err);
    ASSERT_TRUE(read) << err;
    const std::optional<ChannelLayout> layout = read->layout(params);
    ASSERT_TRUE(layout);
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
    EXPECT_EQ(run("--describe=de", err), 2);
    EXPECT_NE(err.find("--describe"), std::string::npos) << err;
    EXPECT_EQ(run("--describe=en --map " + test::shellQuote(bad.string()), err), 2);
    EXPECT_NE(err.find("mauvaise.json"), std::string::npos) << err;
}

}  // namespace
}  // namespace phonara
