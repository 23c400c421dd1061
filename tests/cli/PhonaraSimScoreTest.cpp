// SPDX-License-Identifier: GPL-3.0-or-later
// phonara-sim --score: the real executable on a spoken sentence (espeak-ng),
// its references given three ways, and the scores it cannot compute.

#include "batch/Manifest.h"
#include "batch/Sha256.h"
#include "tests/cli/PhonaraSimFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace phonara {
namespace {

namespace fs = std::filesystem;

class PhonaraSimScore : public test::PhonaraSimFixture {
protected:
    void SetUp() override {
        PhonaraSimFixture::SetUp();
        fs::create_directories(dir_ / "out");
        fs::copy_file(PHONARA_SPEECH, dir_ / "voix.wav");
        // Noise as long as the sentence.
        sox(q(dir_ / "voix.wav") + " " + q(dir_ / "bruit.wav") + " synth whitenoise vol 0.3");
        sox("-n -r 16000 -b 16 -c 1 " + q(dir_ / "court.wav") + " synth 0.05 sine 440");
    }

    // Exit status; standard output and error in `out` and `err`.
    int run(const std::string& args, std::string& out, std::string& err) const {
        test::SimRun r = sim("-q --force -o " + q(dir_ / "out") + " " + args);
        out = std::move(r.out);
        err = std::move(r.err);
        return r.status;
    }

    // The manifest's only row, written afresh by `args`.
    ManifestRow scoredRow(const std::string& args) const {
        fs::remove(dir_ / "m.csv");
        std::string out, err;
        EXPECT_EQ(run("--score --manifest " + q(dir_ / "m.csv") + " " + args + " " + q(dir_ / "voix.wav"), out, err),
                  0)
            << err;
        std::vector<ManifestRow> rows;
        EXPECT_TRUE(Manifest((dir_ / "m.csv").string()).read(rows, err)) << err;
        return rows.empty() ? ManifestRow{} : rows.front();
    }

};

TEST_F(PhonaraSimScore, ScoresArePrintedAndRecordedInTheManifest) {
    // Appended after the earlier columns, which keep their places.
    const std::vector<std::string>& columns = Manifest::columns();
    ASSERT_EQ(columns.size(), 40u);
    EXPECT_EQ(std::vector<std::string>(columns.begin() + 32, columns.end()),
              (std::vector<std::string>{"map", "stoi", "estoi", "ncm", "noise_sha256", "snr_db", "noise_offset",
                                        "ears_sha256"}));

    std::string out, err;
    ASSERT_EQ(run("--score --manifest " + q(dir_ / "m.csv") + " " + q(dir_ / "voix.wav") + " " + q(dir_ / "court.wav"),
                  out, err),
              0)
        << err;
    std::vector<ManifestRow> rows;
    ASSERT_TRUE(Manifest((dir_ / "m.csv").string()).read(rows, err)) << err;
    ASSERT_EQ(rows.size(), 2u);
    const ManifestRow& voice = rows[0].input.find("voix") != std::string::npos ? rows[0] : rows[1];
    const ManifestRow& tooShort = &voice == &rows[0] ? rows[1] : rows[0];

    // Twelve channels keep a sentence well intelligible, but it is no copy of itself.
    EXPECT_GT(std::stod(voice.stoi), 0.6);
    EXPECT_LT(std::stod(voice.stoi), 0.95);
    EXPECT_GT(std::stod(voice.estoi), 0.2);
    EXPECT_GT(std::stod(voice.ncm), 0.3);
    EXPECT_LE(std::stod(voice.ncm), 1.0);
    // Printed as recorded, one line per scored input.
    EXPECT_NE(out.find("voix.wav\tstoi " + voice.stoi + "\testoi " + voice.estoi + "\tncm " + voice.ncm + "\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("court.wav"), std::string::npos) << out;

    // 50 ms is too little speech to score: the result stands, its cells stay empty, the reason is said.
    EXPECT_EQ(tooShort.status, "done");
    EXPECT_TRUE(tooShort.stoi.empty() && tooShort.estoi.empty() && tooShort.ncm.empty());
    EXPECT_NE(err.find("pas de score pour"), std::string::npos) << err;
    EXPECT_NE(tooShort.message.find("court.wav"), std::string::npos) << tooShort.message;
}

TEST_F(PhonaraSimScore, TheReferenceIsTheOneGiven) {
    const ManifestRow own = scoredRow("");
    ASSERT_FALSE(own.stoi.empty()) << own.message;

    // The same sentence under the same name in another format: the same scores.
    fs::create_directories(dir_ / "refs");
    sox(q(dir_ / "voix.wav") + " " + q(dir_ / "refs" / "voix.flac"));
    const ManifestRow byFolder = scoredRow("--reference-dir " + q(dir_ / "refs"));
    EXPECT_EQ(byFolder.stoi, own.stoi);
    EXPECT_EQ(byFolder.ncm, own.ncm);

    // Against noise the result is far less intelligible.
    const ManifestRow againstNoise = scoredRow("--reference " + q(dir_ / "bruit.wav"));
    ASSERT_FALSE(againstNoise.stoi.empty()) << againstNoise.message;
    EXPECT_LT(std::stod(againstNoise.stoi), std::stod(own.stoi) - 0.3);

    // A folder without that name: no score, a warning, the result done.
    fs::remove(dir_ / "refs" / "voix.flac");
    const ManifestRow missing = scoredRow("--reference-dir " + q(dir_ / "refs"));
    EXPECT_EQ(missing.status, "done");
    EXPECT_TRUE(missing.stoi.empty());
    EXPECT_NE(missing.message.find("aucune référence nommée voix"), std::string::npos) << missing.message;
}

// Speech in noise: each SNR its own mixture and result, recorded in the
// manifest; scored against the clean input, lower SNRs score lower.
TEST_F(PhonaraSimScore, NoiseConditionsAreMixedRecordedAndScored) {
    const std::vector<std::pair<std::string, std::string>> noises = {
        {"--noise-file " + q(dir_ / "bruit.wav"), "file"}, {"--make-speech-noise", "speech-shaped"}};
    for (const auto& [option, kind] : noises) {
        SCOPED_TRACE(option);
        fs::remove(dir_ / "m.csv");
        std::string out, err;
        ASSERT_EQ(run("--score --seed 3 --manifest " + q(dir_ / "m.csv") + " " + option + " --snr -5 --snr 10 " +
                          q(dir_ / "voix.wav"),
                      out, err),
                  0)
            << err;
        for (const char* name : {"voix_snr-5.wav", "voix_snr-5_cis0.wav", "voix_snr10.wav", "voix_snr10_cis0.wav"})
            EXPECT_TRUE(fs::exists(dir_ / "out" / name)) << name;
        EXPECT_FALSE(fs::exists(dir_ / "out" / "voix_cis0.wav"));
        std::vector<ManifestRow> rows;
        ASSERT_TRUE(Manifest((dir_ / "m.csv").string()).read(rows, err)) << err;
        ASSERT_EQ(rows.size(), 2u);
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return std::stod(a.snrDb) < std::stod(b.snrDb); });
        EXPECT_EQ(rows[0].snrDb, "-5");
        EXPECT_EQ(rows[1].snrDb, "10");
        for (const ManifestRow& row : rows) {
            EXPECT_EQ(row.status, "done") << row.message;
            EXPECT_EQ(row.noiseSha256, kind == "file" ? *sha256OfFile((dir_ / "bruit.wav").string()) : kind);
            EXPECT_FALSE(row.noiseOffset.empty());
            ASSERT_FALSE(row.stoi.empty()) << row.message;
        }
        EXPECT_LT(std::stod(rows[0].stoi), std::stod(rows[1].stoi));
        EXPECT_NE(out.find("\tsnr -5\tstoi " + rows[0].stoi), std::string::npos) << out;
    }
}

TEST_F(PhonaraSimScore, ReferenceOptionsAreChecked) {
    const struct {
        std::string args;
        const char* says;
    } cases[] = {
        {"--reference " + q(dir_ / "bruit.wav"), "--score"},
        {"--score --reference " + q(dir_ / "bruit.wav") + " --reference-dir " + q(dir_), "s'excluent"},
        {"--score --reference " + q(dir_ / "absent.wav"), "absent.wav"},
        {"--score --reference-dir " + q(dir_ / "absent"), "absent"},
        {"--snr 0", "--noise-file"},
        {"--noise-file " + q(dir_ / "bruit.wav"), "--snr"},
        {"--make-speech-noise --noise-file " + q(dir_ / "bruit.wav") + " --snr 0", "s'excluent"},
        {"--make-speech-noise --snr fort", "--snr"},
    };
    for (const auto& c : cases) {
        std::string out, err;
        EXPECT_EQ(run(c.args + " " + q(dir_ / "voix.wav"), out, err), 2) << c.args;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_FALSE(fs::exists(dir_ / "out" / "voix_cis0.wav")) << c.args;
    }
}

}  // namespace
}  // namespace phonara
