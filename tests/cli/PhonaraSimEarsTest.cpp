// SPDX-License-Identifier: GPL-3.0-or-later
// phonara-sim --ears: the real executable with ears files.

#include "batch/Manifest.h"
#include "batch/Sha256.h"
#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace phonara {
namespace {

namespace fs = std::filesystem;

// The samples of a 16-bit PCM WAV file written by phonara-sim (44-byte
// header), with its channel count.
struct Pcm {
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

Pcm readPcm(const std::string& path) {
    const std::string bytes = test::slurp(path);
    Pcm pcm;
    if (bytes.size() < 44) return pcm;
    pcm.channels = static_cast<unsigned char>(bytes[22]) | (static_cast<unsigned char>(bytes[23]) << 8);
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        pcm.samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return pcm;
}

double channelRms(const Pcm& pcm, int channel) {
    double sum = 0.0;
    std::size_t n = 0;
    for (std::size_t i = channel; i < pcm.samples.size(); i += pcm.channels, ++n)
        sum += double(pcm.samples[i]) * pcm.samples[i];
    return n ? std::sqrt(sum / n) : 0.0;
}

class PhonaraSimEars : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("phonara-sim-ears-test-" + std::to_string(::getpid()) + "-" +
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

    static std::string q(const fs::path& p) { return test::shellQuote(p.string()); }

    fs::path dir_, sound_;
};

TEST_F(PhonaraSimEars, UnilateralGivesTodaysResultOnTheLeftAndTheManifestRecordsTheFile) {
    const fs::path ears = write("oreilles.json", R"({"format": "phonara-ears", "version": 1,
        "left": {"kind": "implant"}, "right": {"kind": "none"}})");
    const fs::path manifest = dir_ / "manifeste.csv";
    fs::create_directories(dir_ / "mono");
    fs::create_directories(dir_ / "stereo");
    std::string err;
    ASSERT_EQ(run("-o " + q(dir_ / "mono") + " " + q(sound_), err), 0) << err;
    ASSERT_EQ(run("-o " + q(dir_ / "stereo") + " --ears " + q(ears) + " --manifest " + q(manifest) + " " + q(sound_),
                  err),
              0)
        << err;
    const Pcm mono = readPcm((dir_ / "mono" / "voix_cis0.wav").string());
    const Pcm stereo = readPcm((dir_ / "stereo" / "voix_cis0.wav").string());
    ASSERT_EQ(mono.channels, 1);
    ASSERT_EQ(stereo.channels, 2);
    ASSERT_EQ(stereo.samples.size(), 2 * mono.samples.size());
    for (std::size_t i = 0; i < mono.samples.size(); ++i) {
        ASSERT_EQ(stereo.samples[2 * i], mono.samples[i]) << i;
        ASSERT_EQ(stereo.samples[2 * i + 1], 0) << i;
    }
    EXPECT_TRUE(fs::exists(dir_ / "stereo" / "voix_cis0.par"));

    std::vector<ManifestRow> rows;
    ASSERT_TRUE(Manifest(manifest.string()).read(rows, err)) << err;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "done");
    EXPECT_EQ(rows[0].earsSha256, *sha256OfFile(ears.string()));
    EXPECT_EQ(rows[0].outputSha256, *sha256OfFile((dir_ / "stereo" / "voix_cis0.wav").string()));
}

TEST_F(PhonaraSimEars, AStereoInputFeedsEachEarItsOwnChannel) {
    // Left loud, right 12 dB softer; two normal ears keep that difference.
    const fs::path stereoInput = dir_ / "deux.wav";
    ASSERT_EQ(std::system(("sox -n -r 20000 -b 16 -c 2 " + q(stereoInput) +
                           " synth 0.5 sine 500 sine 2000 remix 1v0.8 2v0.2 2>/dev/null")
                              .c_str()),
              0);
    const fs::path ears = write("oreilles.json", R"({"format": "phonara-ears", "version": 1,
        "presentation_level_db_spl": 70, "left": {"kind": "normal"}, "right": {"kind": "normal"}})");
    std::string err;
    ASSERT_EQ(run("--ears " + q(ears) + " " + q(stereoInput), err), 0) << err;
    const Pcm out = readPcm((dir_ / "deux_cis0.wav").string());
    ASSERT_EQ(out.channels, 2);
    EXPECT_NEAR(20.0 * std::log10(channelRms(out, 1) / channelRms(out, 0)), -12.04, 0.1);

    // A bimodal listener: an implant on the left, an aided impaired ear on the right.
    const fs::path bimodal = write("bimodal.json", R"({"format": "phonara-ears", "version": 1,
        "left": {"kind": "implant", "agc": true},
        "right": {"kind": "acoustic", "aid": "NAL-R",
                  "audiogram_db_hl": {"125": 40, "250": 50, "500": 65, "1000": 80, "2000": 95, "4000": 105, "8000": 110}}})");
    ASSERT_EQ(run("--force --ears " + q(bimodal) + " " + q(sound_), err), 0) << err;
    const Pcm both = readPcm((dir_ / "voix_cis0.wav").string());
    ASSERT_EQ(both.channels, 2);
    EXPECT_GT(channelRms(both, 0), 0.0);
    EXPECT_GT(channelRms(both, 1), 0.0);
}

TEST_F(PhonaraSimEars, ABadEarsFileIsNamedWithItsKeyAndNothingIsSimulated) {
    const struct {
        const char* text;
        const char* piece;
    } cases[] = {
        {"pas du JSON", "JSON invalide"},
        {R"({"format": "phonara-ears", "version": 1, "left": {"kind": "implant"}, "right": {"kind": "oreille"}})",
         "« right.kind »"},
        {R"({"format": "phonara-ears", "version": 1, "left": {"kind": "implant", "map": "absente.json"},
             "right": {"kind": "none"}})",
         "« left.map »"},
    };
    for (const auto& c : cases) {
        const fs::path ears = write("mauvaises.json", c.text);
        std::string err;
        EXPECT_EQ(run("--ears " + q(ears) + " " + q(sound_), err), 2);
        EXPECT_NE(err.find("mauvaises.json"), std::string::npos) << err;
        EXPECT_NE(err.find(c.piece), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir_ / "voix_cis0.wav"));
    }
    std::string err;
    EXPECT_EQ(run("--ears " + q(dir_ / "absent.json") + " " + q(sound_), err), 2);
    EXPECT_NE(err.find("absent.json"), std::string::npos) << err;
    EXPECT_EQ(run("--ears " + q(dir_ / "absent.json") + " --map x.json " + q(sound_), err), 2);
    EXPECT_NE(err.find("--ears ne se combine pas"), std::string::npos) << err;
}

}  // namespace
}  // namespace phonara
