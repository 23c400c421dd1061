// SPDX-License-Identifier: GPL-3.0-or-later
// phonara-sim --live on a private, paced PulseAudio server: what it plays
// follows the loudness of what the microphone hears.

#include "tests/sound/PulseTestServer.h"
#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace phonara {
namespace {

using test::PulseTestServer;

// Root mean square of each 100 ms window.
std::vector<double> windowLevels(const std::vector<std::int16_t>& x, std::size_t window) {
    std::vector<double> levels;
    for (std::size_t start = 0; start + window <= x.size(); start += window) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + window; ++i) sum += double(x[i]) * double(x[i]);
        levels.push_back(std::sqrt(sum / static_cast<double>(window)));
    }
    return levels;
}

// The best correlation of b against a over lags 0 .. maxLag windows.
double bestCorrelation(const std::vector<double>& a, const std::vector<double>& b, std::size_t maxLag) {
    double best = -1.0;
    for (std::size_t lag = 0; lag <= maxLag; ++lag) {
        const std::size_t n = std::min(a.size(), b.size() - std::min(b.size(), lag));
        if (n < 10) break;
        double ma = 0, mb = 0;
        for (std::size_t i = 0; i < n; ++i) {
            ma += a[i];
            mb += b[i + lag];
        }
        ma /= n;
        mb /= n;
        double sab = 0, saa = 0, sbb = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sab += (a[i] - ma) * (b[i + lag] - mb);
            saa += (a[i] - ma) * (a[i] - ma);
            sbb += (b[i + lag] - mb) * (b[i + lag] - mb);
        }
        if (saa > 0 && sbb > 0) best = std::max(best, sab / std::sqrt(saa * sbb));
    }
    return best;
}

// Writes voice.wav in `dir`, a voice-like sound whose loudness changes every
// 700 ms by 20 to 30 dB, and returns its samples.
std::vector<std::int16_t> makeVoice(const test::ScratchDir& dir) {
    test::sox("-n -r 16000 -b 16 -c 1 {} synth 9 sawtooth 140 sawtooth 141 remix - "
              "tremolo 0.7 100 lowpass 3000 vol 0.4",
              dir / "voice.wav");
    return test::readWavContent(dir / "voice.wav").samples16;
}

TEST(PhonaraSimLive, PlaysTheSimulationFollowingTheMicrophonesLoudness) {
    PulseTestServer& server = PulseTestServer::instance();
    if (!server.ok()) GTEST_SKIP() << "no paced sound server: " << server.why();
    test::ScratchDir dir;
    const std::vector<std::int16_t> heard = makeVoice(dir);

    const pid_t recorder = server.recordOutput(dir / "played.raw", 16000);
    const pid_t player = server.playIntoMicrophone(dir / "voice.wav");
    const std::string command = std::string(PHONARA_SIM) + " --live --duration 6 -q 2>" + (dir / "err.txt");
    const int status = std::system(command.c_str());
    PulseTestServer::finish(player);
    PulseTestServer::finish(recorder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << test::slurp(dir / "err.txt");

    const std::vector<std::int16_t> played = PulseTestServer::readRaw(dir / "played.raw");
    const std::vector<double> in = windowLevels(heard, 1600);
    const std::vector<double> out = windowLevels(played, 1600);
    ASSERT_GT(out.size(), 30u);
    double loudest = 0.0;
    for (double v : out) loudest = std::max(loudest, v);
    EXPECT_GT(loudest, 300.0);  // not silence
    // The recorder started before the player and the program: the output's
    // levels follow the input's a few windows later.
    EXPECT_GT(bestCorrelation(in, out, 40), 0.7);
}

TEST(PhonaraSimLive, TwoEarsPlayInStereoEachFollowingTheMicrophone) {
    PulseTestServer& server = PulseTestServer::instance();
    if (!server.ok()) GTEST_SKIP() << "no paced sound server: " << server.why();
    test::ScratchDir dir;
    const std::vector<std::int16_t> heard = makeVoice(dir);
    // An implant on the left, an impaired ear with its aid on the right. The
    // microphone's level (an RMS near 0.2, 12 dB over the live reference)
    // is presented low enough for the voice to stay inside the implant's
    // input dynamic range rather than saturate at comfort.
    {
        std::FILE* f = std::fopen((dir / "bimodal.json").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(R"({"format": "phonara-ears", "version": 1, "presentation_level_db_spl": 55,
            "left": {"kind": "implant", "loudness_growth": true},
            "right": {"kind": "acoustic", "audiogram_db_hl": {"125": 30, "250": 35, "500": 45, "1000": 55,
                      "2000": 65, "4000": 75, "8000": 85}, "aid": "NAL-R"}})",
                   f);
        std::fclose(f);
    }
    const pid_t recorder = server.recordOutput(dir / "played.raw", 16000, 2);
    const pid_t player = server.playIntoMicrophone(dir / "voice.wav");
    const std::string command = std::string(PHONARA_SIM) + " --live --duration 6 --ears " + (dir / "bimodal.json") +
                                " 2>" + (dir / "err.txt");
    const int status = std::system(command.c_str());
    PulseTestServer::finish(player);
    PulseTestServer::finish(recorder);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << test::slurp(dir / "err.txt");

    const std::vector<std::int16_t> played = PulseTestServer::readRaw(dir / "played.raw");
    std::vector<std::int16_t> ears[2];
    for (std::size_t i = 0; i + 1 < played.size(); i += 2) {
        ears[0].push_back(played[i]);
        ears[1].push_back(played[i + 1]);
    }
    const std::vector<double> in = windowLevels(heard, 1600);
    double difference = 0.0;
    for (std::size_t i = 0; i < ears[0].size(); ++i)
        difference = std::max(difference, std::fabs(double(ears[0][i]) - ears[1][i]));
    EXPECT_GT(difference, 1000.0);  // two different ears, not one sound twice
    for (int ear = 0; ear < 2; ++ear) {
        const std::vector<double> out = windowLevels(ears[ear], 1600);
        ASSERT_GT(out.size(), 30u);
        double loudest = 0.0;
        for (double v : out) loudest = std::max(loudest, v);
        EXPECT_GT(loudest, 30.0) << "ear " << ear;  // not silence
        const double correlation = bestCorrelation(in, out, 40);
        // 0.63 to 0.93 over runs on a busy machine; unrelated levels give about 0.
        EXPECT_GT(correlation, 0.5) << "ear " << ear;
    }
    // The summary states the latency of both ears together.
    EXPECT_NE(test::slurp(dir / "err.txt").find("ms"), std::string::npos);
}

}  // namespace
}  // namespace phonara
