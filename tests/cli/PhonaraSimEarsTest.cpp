// SPDX-License-Identifier: GPL-3.0-or-later
// phonara-sim --ears: the real executable with ears files.

#include "batch/Manifest.h"
#include "batch/Sha256.h"
#include "tests/cli/PhonaraSimFixture.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace phonara {
namespace {

namespace fs = std::filesystem;

// The samples of a 16-bit PCM WAV file written by phonara-sim (44-byte
// header), with its channel count.
struct Pcm {
    // Stays 0 when the file is shorter than the 44-byte header; the samples then stay empty too.
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

// Trusts the fixed 44-byte header layout and takes every byte after it as sample data, without
// reading the header's data size.
Pcm readPcm(const std::string& path) {
    const std::string bytes = test::slurp(path);
    Pcm pcm;
    if (bytes.size() < 44) return pcm;
    // The channel count is the little-endian 16-bit field at byte offset 22 of the WAV header; for
    // example, bytes 02 00 give 2.
    pcm.channels = static_cast<unsigned char>(bytes[22]) | (static_cast<unsigned char>(bytes[23]) << 8);
    // Samples are little-endian pairs read from offset 44 to the end of the file; a last odd byte
    // is dropped because i + 1 must still be in range.
    for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
        pcm.samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                        (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return pcm;
}

// The RMS of one interleaved channel, in raw sample units, over all frames of the file.
double channelRms(const Pcm& pcm, int channel) {
    double sum = 0.0;
    std::size_t n = 0;
    // Starts at the channel's index and steps one frame at a time, so with 2 channels, channel 1
    // reads samples 1, 3, 5 and so on; n counts the frames visited.
    for (std::size_t i = channel; i < pcm.samples.size(); i += pcm.channels, ++n)
        sum += double(pcm.samples[i]) * pcm.samples[i];
    // Gives 0 when the channel has no samples, rather than dividing by zero.
    return n ? std::sqrt(sum / n) : 0.0;
}

// Each test starts from the same short mono sound in its own fresh folder.
class PhonaraSimEars : public test::PhonaraSimFixture {
protected:
    void SetUp() override {
        // The base SetUp runs first because it creates dir_, the folder sox writes the sound into.
        PhonaraSimFixture::SetUp();
        sound_ = dir_ / "voix.wav";
        // 0.5 s at 16 kHz, 16-bit mono, so 8000 samples.
        sox("-n -r 16000 -b 16 -c 1 " + q(sound_) + " synth 0.5 sine 200-3000 sine 1300");
    }

    fs::path sound_;
};

// The run without --ears and the unilateral run write the same output names, so each gets its own
// folder and the two results can be compared sample by sample.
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
    // Stereo holds one left and one right sample per mono sample.
    ASSERT_EQ(stereo.samples.size(), 2 * mono.samples.size());
    // The left channel must match the one-ear result exactly, and the right ear, of kind "none",
    // must be pure zeros.
    for (std::size_t i = 0; i < mono.samples.size(); ++i) {
        ASSERT_EQ(stereo.samples[2 * i], mono.samples[i]) << i;
        ASSERT_EQ(stereo.samples[2 * i + 1], 0) << i;
    }
    EXPECT_TRUE(fs::exists(dir_ / "stereo" / "voix_cis0.par"));

    std::vector<ManifestRow> rows;
    ASSERT_TRUE(Manifest(manifest.string()).read(rows, err)) << err;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, "done");
    // The manifest identifies the ears file by the SHA-256 of its bytes, computed here the same
    // way, and does the same for the stereo output.
    EXPECT_EQ(rows[0].earsSha256, *sha256OfFile(ears.string()));
    EXPECT_EQ(rows[0].outputSha256, *sha256OfFile((dir_ / "stereo" / "voix_cis0.wav").string()));
}

// Checks the level difference between channels and then shows that an implant and an aided
// acoustic ear each produce sound.
TEST_F(PhonaraSimEars, AStereoInputFeedsEachEarItsOwnChannel) {
    // Left loud, right 12 dB softer; two normal ears keep that difference.
    const fs::path stereoInput = dir_ / "deux.wav";
    // Gains of 0.8 on the left and 0.2 on the right give 20·log10(0.2/0.8) = −12.04 dB, which is
    // the value expected below.
    sox("-n -r 20000 -b 16 -c 2 " + q(stereoInput) + " synth 0.5 sine 500 sine 2000 remix 1v0.8 2v0.2");
    const fs::path ears = write("oreilles.json", R"({"format": "phonara-ears", "version": 1,
        "presentation_level_db_spl": 70, "left": {"kind": "normal"}, "right": {"kind": "normal"}})");
    std::string err;
    // Without -o the result is written next to its input, in dir_, under the input's name with
    // _cis0 added.
    ASSERT_EQ(run("--ears " + q(ears) + " " + q(stereoInput), err), 0) << err;
    const Pcm out = readPcm((dir_ / "deux_cis0.wav").string());
    ASSERT_EQ(out.channels, 2);
    // The right-over-left RMS ratio in dB must stay within 0.1 dB of the input's −12.04 dB.
    EXPECT_NEAR(20.0 * std::log10(channelRms(out, 1) / channelRms(out, 0)), -12.04, 0.1);

    // A bimodal listener: an implant on the left, an aided impaired ear on the right.
    const fs::path bimodal = write("bimodal.json", R"({"format": "phonara-ears", "version": 1,
        "left": {"kind": "implant", "agc": true},
        "right": {"kind": "acoustic", "aid": "NAL-R",
                  "audiogram_db_hl": {"125": 40, "250": 50, "500": 65, "1000": 80, "2000": 95, "4000": 105, "8000": 110}}})");
    ASSERT_EQ(run("--force --ears " + q(bimodal) + " " + q(sound_), err), 0) << err;
    const Pcm both = readPcm((dir_ / "voix_cis0.wav").string());
    ASSERT_EQ(both.channels, 2);
    // Only requires that neither channel is silent; the levels of the two ears are not compared.
    EXPECT_GT(channelRms(both, 0), 0.0);
    EXPECT_GT(channelRms(both, 1), 0.0);
}

// A refused ears file gives exit status 2; an input that cannot be processed gives 1.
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
        // Each case overwrites the same file, so the file name checked in the error stays the same
        // from case to case.
        const fs::path ears = write("mauvaises.json", c.text);
        std::string err;
        EXPECT_EQ(run("--ears " + q(ears) + " " + q(sound_), err), 2);
        EXPECT_NE(err.find("mauvaises.json"), std::string::npos) << err;
        EXPECT_NE(err.find(c.piece), std::string::npos) << err;
        // No output means the file was refused before any simulation started.
        EXPECT_FALSE(fs::exists(dir_ / "voix_cis0.wav"));
    }
    std::string err;
    EXPECT_EQ(run("--ears " + q(dir_ / "absent.json") + " " + q(sound_), err), 2);
    EXPECT_NE(err.find("absent.json"), std::string::npos) << err;
    // The combination with --map is refused even though the ears file does not exist, and that
    // refusal is what the error must name.
    EXPECT_EQ(run("--ears " + q(dir_ / "absent.json") + " --map x.json " + q(sound_), err), 2);
    EXPECT_NE(err.find("--ears ne se combine pas"), std::string::npos) << err;

    // Silence cannot be mixed at an SNR: that input fails, nothing is written for it.
    const fs::path ears = write("oreilles.json", R"({"format": "phonara-ears", "version": 1,
        "left": {"kind": "implant"}, "right": {"kind": "normal"}})");
    const fs::path silent = dir_ / "muet.wav";
    // The silent input is 0.5 s of stereo at 20 kHz, all zeros.
    sox("-D -n -r 20000 -b 16 -c 2 " + q(silent) + " trim 0 0.5");  // no dither: true silence
    // run overwrites err each time, so each check reads only the latest run's errors.
    EXPECT_EQ(run("--ears " + q(ears) + " --make-speech-noise --snr 0 " + q(silent), err), 1);
    EXPECT_NE(err.find("muet.wav"), std::string::npos) << err;
    // Neither the mixture nor its simulation may be left behind for the failed input.
    EXPECT_FALSE(fs::exists(dir_ / "muet_snr0_cis0.wav"));
    EXPECT_FALSE(fs::exists(dir_ / "muet_snr0.wav"));
}

// Two inputs go through one run: a stereo input with speech on the left only and the fixture's
// mono sound.
TEST_F(PhonaraSimEars, NoiseIsMixedOnceForBothEarsAtTheAskedSnr) {
    const fs::path ears = write("oreilles.json", R"({"format": "phonara-ears", "version": 1,
        "left": {"kind": "implant"}, "right": {"kind": "normal"}})");
    const fs::path noise = dir_ / "bruit.wav";
    sox("-n -r 20000 -b 16 -c 1 " + q(noise) + " synth 0.8 pinknoise vol 0.5");
    // Speech in the left ear only: the right channel of the mixture is the
    // noise alone, the same noise as on the left.
    const fs::path leftOnly = dir_ / "gauche.wav";
    // The remix keeps channel 1 at a gain of 0.7 on the left and leaves the right channel silent.
    sox("-n -r 20000 -b 16 -c 2 " + q(leftOnly) + " synth 1 sine 300-2000 sine 900 remix 1v0.7 0");
    const fs::path manifest = dir_ / "m.csv";
    std::string err;
    ASSERT_EQ(run("--ears " + q(ears) + " --noise-file " + q(noise) + " --snr 5 --manifest " + q(manifest) + " " +
                      q(leftOnly) + " " + q(sound_),
                  err),
              0)
        << err;
    // The mixture is written as gauche_snr5.wav and its simulation as gauche_snr5_cis0.wav.
    const Pcm mixture = readPcm((dir_ / "gauche_snr5.wav").string());
    ASSERT_EQ(mixture.channels, 2);
    double speech = 0.0, noiseEnergy = 0.0;
    // Walks whole frames; because the right channel is noise alone, l − r leaves the left's
    // speech, and r² sums the noise energy.
    for (std::size_t i = 0; i + 1 < mixture.samples.size(); i += 2) {
        const double l = mixture.samples[i], r = mixture.samples[i + 1];
        speech += (l - r) * (l - r);
        noiseEnergy += r * r;
    }
    // The SNR holds against both ears' speech together: the left ear alone
    // carries twice the mean speech power of the pair, 3.01 dB more.
    EXPECT_NEAR(10.0 * std::log10(speech / noiseEnergy), 5.0 + 3.01, 0.1);
    EXPECT_EQ(readPcm((dir_ / "gauche_snr5_cis0.wav").string()).channels, 2);

    // A mono input's mixture is the one-ear run's, byte for byte.
    fs::create_directories(dir_ / "une");
    ASSERT_EQ(run("-o " + q(dir_ / "une") + " --noise-file " + q(noise) + " --snr 5 " + q(sound_), err), 0) << err;
    // A byte-for-byte match also requires both runs to draw the same noise segment.
    EXPECT_EQ(test::slurp((dir_ / "voix_snr5.wav").string()), test::slurp((dir_ / "une" / "voix_snr5.wav").string()));
    EXPECT_EQ(readPcm((dir_ / "voix_snr5_cis0.wav").string()).channels, 2);

    std::vector<ManifestRow> rows;
    ASSERT_TRUE(Manifest(manifest.string()).read(rows, err)) << err;
    // One row for each input of the ears run; the run into une/ has no --manifest.
    ASSERT_EQ(rows.size(), 2u);
    for (const ManifestRow& row : rows) {
        EXPECT_EQ(row.snrDb, "5");
        EXPECT_EQ(row.noiseSha256, *sha256OfFile(noise.string()));
        // The offset into the noise file must be recorded for every row.
        EXPECT_FALSE(row.noiseOffset.empty());
        EXPECT_EQ(row.earsSha256, *sha256OfFile(ears.string()));
    }
}

TEST_F(PhonaraSimEars, EachEarIsScoredAgainstItsOwnChannel) {
    // A normal ear hears its input unchanged: a perfect score. An ear that
    // hears nothing cannot be scored: "-" in its place and a warning.
    const fs::path ears = write("oreilles.json", R"({"format": "phonara-ears", "version": 1,
        "left": {"kind": "normal"}, "right": {"kind": "none"}})");
    const fs::path speech = dir_ / "phrase.wav";
    sox("-n -r 20000 -b 16 -c 1 " + q(speech) + " synth 1.5 sine 180 sine 700 sine 1500 sine 2600 tremolo 4 90 vol 0.3");
    const fs::path manifest = dir_ / "m.csv";
    // This uses sim rather than run because stdout is needed, so -q is passed explicitly.
    const test::SimRun r = sim("-q --score --ears " + q(ears) + " --manifest " + q(manifest) + " " + q(speech));
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<ManifestRow> rows;
    std::string err;
    ASSERT_TRUE(Manifest(manifest.string()).read(rows, err)) << err;
    ASSERT_EQ(rows.size(), 1u);
    // Each score cell holds the left ear's score, then a space, then the right ear's "-".
    for (const std::string* cell : {&rows[0].stoi, &rows[0].estoi, &rows[0].ncm}) {
        ASSERT_EQ(cell->size(), 8u) << *cell;  // "x.xxxx -"
        // The first 6 characters are the left ear's score with four decimals; it must exceed 0.99.
        EXPECT_GT(std::stod(cell->substr(0, 6)), 0.99) << *cell;
        EXPECT_EQ(cell->substr(6), " -");
    }
    // The tab-terminated stdout line must carry the same cell text as the manifest.
    EXPECT_NE(r.out.find("stoi " + rows[0].stoi + "\t"), std::string::npos) << r.out;
    EXPECT_NE(rows[0].message.find("oreille droite"), std::string::npos) << rows[0].message;
    EXPECT_NE(r.err.find("oreille droite"), std::string::npos) << r.err;
}

TEST_F(PhonaraSimEars, TheFigureShowsBothEarsSideBySide) {
    const fs::path ears = write("oreilles.json", R"({"format": "phonara-ears", "version": 1,
        "left": {"kind": "implant"}, "right": {"kind": "normal"}})");
    const fs::path manifest = dir_ / "m.csv";
    std::string err;
    ASSERT_EQ(run("--figure png --ears " + q(ears) + " --manifest " + q(manifest) + " " + q(sound_), err), 0) << err;
    const std::string png = test::slurp((dir_ / "voix_cis0.png").string());
    // At least 24 bytes are needed so that the IHDR width and height, read below, lie inside the
    // file.
    ASSERT_GT(png.size(), 24u);
    // Bytes 1 to 3 of the standard PNG signature spell "PNG".
    ASSERT_EQ(png.substr(1, 3), "PNG");
    // Reads a big-endian 32-bit value; in a PNG, the IHDR width sits at offset 16 and the height
    // at offset 20.
    const auto be32 = [&](std::size_t at) {
        return (std::uint32_t(std::uint8_t(png[at])) << 24) | (std::uint32_t(std::uint8_t(png[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(png[at + 2])) << 8) | std::uint32_t(std::uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 3200u);  // two one-ear figures of 1600 pixels
    // The height stays the same as one ear's figure; only the width doubles.
    EXPECT_EQ(be32(20), 1000u);
    std::vector<ManifestRow> rows;
    ASSERT_TRUE(Manifest(manifest.string()).read(rows, err)) << err;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].figureSha256, *sha256OfFile((dir_ / "voix_cis0.png").string()));
}

TEST_F(PhonaraSimEars, DescribesBothEarsOrNamesTheBadKey) {
    const fs::path ears = write("oreilles.json", R"({"format": "phonara-ears", "version": 1,
        "presentation_level_db_spl": 70, "left": {"kind": "implant", "agc": true},
        "right": {"kind": "acoustic", "aid": "NAL-R",
                  "audiogram_db_hl": {"125": 40, "250": 50, "500": 65, "1000": 80, "2000": 95, "4000": 105, "8000": 110}}})");
    const test::SimRun fr = sim("--describe=fr --ears " + q(ears));
    ASSERT_EQ(fr.status, 0) << fr.err;
    // The French needles include "70,0 dB SPL", written with a decimal comma.
    for (const char* needle : {"deux oreilles", "70,0 dB SPL", "NAL-R", "Khing", "Tableau 3. Canaux"})
        EXPECT_NE(fr.out.find(needle), std::string::npos) << needle;
    // Plain --describe writes both languages, so both the English and the French phrase appear.
    const test::SimRun both = sim("--describe --ears " + q(ears));
    EXPECT_NE(both.out.find("two ears"), std::string::npos);
    EXPECT_NE(both.out.find("deux oreilles"), std::string::npos);

    const fs::path bad = write("mauvaises.json", R"({"format": "phonara-ears", "version": 1,
        "left": {"kind": "implant"}, "right": {"kind": "oreille"}})");
    const test::SimRun refused = sim("--describe --ears " + q(bad));
    EXPECT_EQ(refused.status, 2);
    // A refused file leaves stdout empty: the description is not started at all.
    EXPECT_TRUE(refused.out.empty());
    EXPECT_NE(refused.err.find("« right.kind »"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace phonara
