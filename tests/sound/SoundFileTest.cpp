// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing WAV files with the documents' rules, on fixtures written
// byte by byte (exact sample values, malformed headers) or made by sox.

#include "SoundTestSupport.h"

#include "dsp/WorkingRate.h"
#include "sound/SoundFile.h"
#include "wav/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

namespace phonara {
namespace {

using test::bytes16;
using test::RecordingSink;
using test::ScratchDir;
using test::WavLayout;

class SoundFileTest : public ::testing::Test {
protected:
    std::optional<Signal> read(const std::string& name) { return readWav(dir_ / name, sink_); }
    std::vector<double> values(const Signal& s) { return {s.samples().begin(), s.samples().end()}; }

    ScratchDir dir_;
    RecordingSink sink_;
};

struct MixCase {
    const char* what;
    WavLayout layout;
    std::vector<std::uint8_t> data;
    std::vector<double> expected;
};

TEST_F(SoundFileTest, MixesFramesAndScalesEachSampleSize) {
    const std::vector<MixCase> cases = {
        {"mono 16-bit", {1, 1, 20000, 16}, bytes16({0, 1, -1, 32767, -32768}),
         {0.0, 1 / 32768.0, -1 / 32768.0, 32767 / 32768.0, -1.0}},
        // (first + second) * 0.5, truncated toward zero.
        {"stereo 16-bit", {1, 2, 20000, 16}, bytes16({3, 4, -3, -4, 32767, 32767, -32768, -32767}),
         {3 / 32768.0, -3 / 32768.0, 32767 / 32768.0, -32767 / 32768.0}},
        // Four channels: their sum divided by four, truncated toward zero.
        {"four channels", {1, 4, 20000, 16}, bytes16({1, 2, 3, 4, -1, -2, -3, -5}),
         {2 / 32768.0, -2 / 32768.0}},
        {"mono 8-bit", {1, 1, 20000, 8}, {0, 128, 255, 127}, {-1.0, 0.0, 127 / 128.0, -1 / 128.0}},
        // Bytes mixed first ((0 + 255) / 2 = 127), then centred.
        {"stereo 8-bit", {1, 2, 20000, 8}, {0, 255, 200, 200}, {-1 / 128.0, 72 / 128.0}},
        // An extensible header with PCM samples reads like plain PCM.
        {"extensible 16-bit", {0xFFFE, 1, 20000, 16}, bytes16({100}), {100 / 32768.0}},
        // A trailing partial frame is not a frame.
        {"odd byte count", {1, 1, 20000, 16}, {1, 0, 2, 0, 7}, {1 / 32768.0, 2 / 32768.0}},
    };
    for (const MixCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeWavBytes(dir_ / "mix.wav", c.layout, c.data);
        const std::optional<Signal> s = read("mix.wav");
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->rate(), kWorkingRate);
        EXPECT_EQ(values(*s), c.expected);
    }
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(SoundFileTest, ResamplesOtherRatesToTheWorkingRate) {
    test::sox("-n -r 44100 -b 16 -c 2 {} synth 1 sine 440 sine 660", dir_ / "cd.wav");
    const std::optional<Signal> s = read("cd.wav");
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->rate(), 20000u);
    EXPECT_EQ(s->length(), 20000u);  // floor(20000 / 44100 * 44100)
    EXPECT_GT(s->maxValue(), 0.5);
}

TEST_F(SoundFileTest, AnEmptyDataChunkGivesAnEmptySoundAtAnyRate) {
    for (std::uint32_t rate : {20000u, 44100u, 8000u}) {
        SCOPED_TRACE(rate);
        test::writeWavBytes(dir_ / "empty.wav", {1, 1, rate, 16}, {});
        const std::optional<Signal> s = read("empty.wav");
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->length(), 0u);
        EXPECT_EQ(s->rate(), kWorkingRate);
    }
    // Too short to leave one sample at 20000 Hz.
    test::writeWavBytes(dir_ / "one.wav", {1, 1, 48000, 16}, bytes16({1000}));
    ASSERT_TRUE(read("one.wav").has_value());
    EXPECT_EQ(read("one.wav")->length(), 0u);
    EXPECT_TRUE(sink_.messages.empty());
}

// A data chunk claiming more frames than the file holds is a cut file; a
// streaming writer's placeholder size (sox writes 0x7FFFF000 to a pipe)
// means "to the end of the file".
TEST_F(SoundFileTest, ADataChunkClaimingMoreThanTheFileHoldsIsTruncatedUnlessAPlaceholder) {
    const struct {
        std::int64_t claimed;
        const char* reason;  // nullptr: loads the three samples
    } cases[] = {
        {7, nullptr},  // half a frame more: no frame is missing
        {8, "File truncated: 3 of 4 frames"},
        {1000, "File truncated: 3 of 500 frames"},
        {0x7FFFEFFELL, "File truncated: 3 of 1073739775 frames"},
        {0x7FFFF000LL, nullptr},
        {0xFFFFFFF0LL, nullptr},
        {0xFFFFFFFFLL, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claimed);
        test::writeWavBytes(dir_ / "short.wav", {1, 1, 20000, 16}, bytes16({5, -5, 9}), c.claimed);
        sink_.messages.clear();
        const std::optional<Signal> s = read("short.wav");
        if (c.reason == nullptr) {
            ASSERT_TRUE(s.has_value());
            EXPECT_EQ(values(*s), (std::vector<double>{5 / 32768.0, -5 / 32768.0, 9 / 32768.0}));
        } else {
            EXPECT_FALSE(s.has_value());
            EXPECT_EQ(sink_.messages, (std::vector<std::string>{"On n'a pas pu lire le signal du fichier " +
                                                                    (dir_ / "short.wav"),
                                                                c.reason}));
        }
    }
}

TEST_F(SoundFileTest, UnusableFilesSayWhy) {
    const std::string open = "On n'a pas pu ouvrir le fichier ";
    const std::string read = "On n'a pas pu lire le signal du fichier ";
    std::ofstream(dir_ / "notes.wav") << "not a sound at all";
    test::sox("-n -r 20000 -b 24 -c 1 {} synth 0.1 sine 440", dir_ / "24.wav");
    test::sox("-n -r 20000 -e floating-point -b 32 -c 1 {} synth 0.1 sine 440", dir_ / "float.wav");
    test::sox("-n -r 8000 -e a-law -c 1 {} synth 0.1 sine 440", dir_ / "alaw.wav");
    test::writeWavBytes(dir_ / "nochannels.wav", {1, 0, 20000, 16}, bytes16({1, 2}));
    test::writeWavBytes(dir_ / "slow.wav", {1, 1, 1, 16}, bytes16({1, 2}));
    // One frame more than a result at the working rate can hold in a WAV file
    // (about 14.9 hours): 20 working samples a frame at 1000 Hz. The file is
    // sparse, so the test writes almost nothing.
    constexpr std::uint32_t kTooLong = (((std::uint32_t{1} << 31) - 1 - 44) / 2) / 20 + 1;
    test::writeWavBytes(dir_ / "long.wav", {1, 1, 1000, 8}, {}, kTooLong);
    std::filesystem::resize_file(dir_ / "long.wav", 44 + kTooLong);

    const struct {
        const char* name;
        std::vector<std::string> messages;
    } cases[] = {
        {"missing.wav", {open + dir_ / "missing.wav"}},
        {"notes.wav", {open + dir_ / "notes.wav"}},
        {"nochannels.wav", {open + dir_ / "nochannels.wav"}},
        {"slow.wav", {open + dir_ / "slow.wav"}},
        {"24.wav", {read + dir_ / "24.wav", "Sample size mismatch"}},
        {"float.wav", {read + dir_ / "float.wav", "Sample size mismatch"}},
        {"alaw.wav", {read + dir_ / "alaw.wav", "Sample size mismatch"}},
        {"long.wav", {read + dir_ / "long.wav", "Sound too long"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink_.messages.clear();
        EXPECT_FALSE(readWav(dir_ / c.name, sink_).has_value());
        EXPECT_EQ(sink_.messages, c.messages);
    }
}

TEST_F(SoundFileTest, WritesRoundedSixteenBitMonoAtTheWorkingRate) {
    // Positive values to the nearest step, halves down; negative ones one step
    // above the nearest; out-of-range values clipped.
    const std::vector<double> x = {0.5, -0.5, -1 / 32768.0, 1 / 32768.0, 1.5 / 32768.0, -1.5 / 32768.0,
                                   0.25 / 32768.0, 0.9999, -0.9999, 0.0, 1.5, -1.5};
    const std::vector<std::int16_t> expected = {16384, -16383, 0, 1, 1, -1, 0, 32765, -32764, 0, 32767, -32768};
    // The rate field is not what gets written.
    ASSERT_TRUE(writeWav(Signal(x, 44100), dir_ / "out.wav", sink_));
    const test::WavContent w = test::readWavContent(dir_ / "out.wav");
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.rate, 20000u);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.samples16, expected);
    EXPECT_EQ(test::slurp(dir_ / "out.wav").size(), 44 + 2 * x.size());
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"out.wav"});  // no temporary file left
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(SoundFileTest, AFailedWriteKeepsTheFileThatWasThere) {
    const Signal sound(std::vector<double>(20000, 0.25), kWorkingRate);
    const std::string old = dir_ / "old.wav";
    std::ofstream(old) << "precious";
    std::filesystem::create_directory(dir_ / "folder.wav");

    const std::string cannotOpen = "On n'a pas pu ouvrir le fichier ";
    // A missing folder, and a target that a file cannot replace.
    for (const std::string& target : {dir_ / "missing/x.wav", dir_ / "folder.wav"}) {
        sink_.messages.clear();
        EXPECT_FALSE(writeWav(sound, target, sink_));
        EXPECT_EQ(sink_.messages, std::vector<std::string>{cannotOpen + target + " pour écriture."});
    }

    // The disk fills up halfway: a process file-size limit makes the writes fail.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    sink_.messages.clear();
    const bool written = writeWav(sound, old, sink_);
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(sink_.messages, std::vector<std::string>{"On n'a pas pu écrire le signal."});

    EXPECT_EQ(test::slurp(old), "precious");
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"folder.wav", "old.wav"}));
}

TEST_F(SoundFileTest, AResultOfNaNOrInfinitiesIsNotSaved) {
    const std::string file = dir_ / "kept.wav";
    std::ofstream(file) << "the result that was there";
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        sink_.messages.clear();
        EXPECT_FALSE(writeWav(Signal(std::vector<double>{0.5, bad, -0.5}, 20000), file, sink_));
        EXPECT_EQ(sink_.messages, std::vector<std::string>{"On n'a pas pu écrire le signal."});
        EXPECT_EQ(test::slurp(file), "the result that was there");
    }
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"kept.wav"});
}

TEST_F(SoundFileTest, ReplacesAnExistingFileWhole) {
    const std::string path = dir_ / "voix.wav";
    std::ofstream(path) << std::string(100000, 'x');
    ASSERT_TRUE(writeWav(Signal(std::vector<double>{0.5}, kWorkingRate), path, sink_));
    EXPECT_EQ(test::readWavContent(path).samples16, std::vector<std::int16_t>{16384});
    EXPECT_EQ(test::slurp(path).size(), 46u);
}

TEST(DerivedName, StripsOnlyTheExtensionOfTheFileName) {
    const struct {
        const char* name;
        std::uint32_t count;
        const char* expected;
    } cases[] = {
        {"/sons/voix.wav", 0, "/sons/voix_cis0.wav"},
        {"/sons/voix.wav", 1, "/sons/voix_cis1.wav"},
        {"record0.wav", 0, "record0_cis0.wav"},
        {"voix_cis0.wav", 0, "voix_cis0_cis0.wav"},
        {"/home/moi/sons.old/voix", 0, "/home/moi/sons.old/voix_cis0.wav"},
        {"voix", 3, "voix_cis3.wav"},
        {".wav", 0, "_cis0.wav"},
        {"/sons/.wav", 0, "/sons/_cis0.wav"},
        {"/sons/voix.old.wav", 0, "/sons/voix.old_cis0.wav"},
        {"", 0, "_cis0.wav"},
    };
    for (const auto& c : cases) EXPECT_EQ(derivedName(c.name, c.count), c.expected) << c.name;
}

TEST(ParamFilePath, ReplacesTheExtensionInTheSameFolder) {
    EXPECT_EQ(paramFilePath("/sons/voix_cis0.wav"), "/sons/voix_cis0.par");
    EXPECT_EQ(paramFilePath("record0_cis0.wav"), "record0_cis0.par");
    EXPECT_EQ(paramFilePath("/sons.old/voix"), "/sons.old/voix.par");
}

}  // namespace
}  // namespace phonara
