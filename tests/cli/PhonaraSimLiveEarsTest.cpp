// SPDX-License-Identifier: GPL-3.0-or-later
// phonara-sim --live --ears through ALSA file devices (unpaced): two ears
// where something depends on level play in stereo, the implant on the left
// and the acoustic ear on the right; one implant as today plays mono.

#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace phonara {
namespace {

// The channel count and interleaved 16-bit samples of a WAV file written by
// ALSA's file plugin (its header's sizes are not relied on: the data run to
// the end of the file).
struct Played {
    int channels = 0;
    std::vector<std::int16_t> samples;
};

Played readPlayed(const std::string& path) {
    const std::string bytes = test::slurp(path);
    Played played;
    const std::size_t fmt = bytes.find("fmt ");
    const std::size_t data = bytes.find("data");
    if (fmt == std::string::npos || data == std::string::npos || fmt + 12 > bytes.size()) return played;
    played.channels = static_cast<unsigned char>(bytes[fmt + 10]) | (static_cast<unsigned char>(bytes[fmt + 11]) << 8);
    for (std::size_t i = data + 8; i + 1 < bytes.size(); i += 2)
        played.samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return played;
}

TEST(PhonaraSimLiveEars, TwoEarsPlayInStereoAndOneImplantAsToday) {
    test::ScratchDir dir;
    const std::string conf = dir / "asound.conf";
    std::ofstream(conf) << "pcm.null { type null }\n"
                        << "pcm.playfile { type file slave.pcm \"null\" file \"" << (dir / "OUT.wav")
                        << "\" format \"wav\" perm 0644 }\n"
                        << "pcm.capfile { type file slave.pcm \"null\" file \"" << (dir / "CAP.raw") << "\" infile \""
                        << (dir / "IN.raw") << "\" format \"raw\" }\n"
                        << "pcm.!default { type asym\n"
                        << "  playback.pcm { type plug slave.pcm \"playfile\" }\n"
                        << "  capture.pcm { type plug slave.pcm \"capfile\" } }\n";
    // A voice-like sound for the microphone, raw 16-bit at the usual rates' larger.
    test::sox("-n -r 48000 -b 16 -c 1 -t raw {} synth 8 sawtooth 140 sawtooth 141 remix - "
              "tremolo 3 60 lowpass 3000 vol 0.3",
              dir / "IN.raw");
    std::ofstream(dir / "bimodal.json") << R"({"format": "phonara-ears", "version": 1, "presentation_level_db_spl": 70,
        "left": {"kind": "implant", "loudness_growth": true},
        "right": {"kind": "acoustic", "audiogram_db_hl": {"125": 30, "250": 35, "500": 45, "1000": 60,
                  "2000": 75, "4000": 90, "8000": 100}, "aid": "NAL-R"}})";
    std::ofstream(dir / "unilateral.json") << R"({"format": "phonara-ears", "version": 1,
        "left": {"kind": "implant"}, "right": {"kind": "none"}})";

    const struct {
        const char* file;
        int channels;
    } cases[] = {{"bimodal.json", 2}, {"unilateral.json", 1}};
    for (const auto& c : cases) {
        std::filesystem::remove(dir / "OUT.wav");
        const std::string command = "ALSA_CONFIG_PATH=" + test::shellQuote(conf) + " " + PHONARA_SIM +
                                    " --live --duration 2 -q --ears " + test::shellQuote(dir / c.file) + " 2>" +
                                    test::shellQuote(dir / "err.txt");
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.file;
        ASSERT_EQ(WEXITSTATUS(status), 0) << c.file << ": " << test::slurp(dir / "err.txt");
        const Played played = readPlayed(dir / "OUT.wav");
        ASSERT_EQ(played.channels, c.channels) << c.file;
        ASSERT_GT(played.samples.size(), 20000u) << c.file;
        // Unpaced file devices drain the output far faster than sound is
        // made, so what they record may be silence from start to end: the
        // paced test (PhonaraSimLive.TwoEarsPlayInStereoEachFollowingTheMicrophone)
        // is the one that hears each ear follow the microphone.
    }
    // A bad ears file stops before any device opens.
    std::ofstream(dir / "bad.json") << R"({"format": "phonara-ears", "version": 1, "left": {"kind": "oreille"}})";
    const std::string bad = std::string(PHONARA_SIM) + " --live --duration 1 -q --ears " +
                            test::shellQuote(dir / "bad.json") + " 2>" + test::shellQuote(dir / "err.txt");
    const int status = std::system(bad.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(test::slurp(dir / "err.txt").find("kind"), std::string::npos) << test::slurp(dir / "err.txt");
}

}  // namespace
}  // namespace phonara
