// SPDX-License-Identifier: GPL-3.0-or-later
// Loading sound files of every format: one speech-like sound written by sox
// (and libsndfile for the formats sox does not write) in each container and
// encoding, compared with its 16-bit WAV original; broken files of each
// container; and WAV files that our own reader takes, which must load exactly
// as they always have.

#include "SoundTestSupport.h"

#include "dsp/PeakNormaliser.h"
#include "dsp/WorkingRate.h"
#include "params/SimParams.h"
#include "sound/AvailableMemory.h"
#include "sound/SndfileDecoder.h"
#include "sound/SoundDoc.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace phonara {
namespace {

using test::bytes16;
using test::RecordingSink;
using test::ScratchDir;
using test::WavLayout;

const std::string kCannotOpen = "On n'a pas pu ouvrir le fichier ";
const std::string kCannotRead = "On n'a pas pu lire le signal du fichier ";

std::string slurpBytes(const std::string& path) { return test::slurp(path); }

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Copies `source` into `target` in a libsndfile format sox cannot write.
void convertWithSndfile(const std::string& source, const std::string& target, int format) {
    SF_INFO in{};
    SNDFILE* from = sf_open(source.c_str(), SFM_READ, &in);
    ASSERT_NE(from, nullptr) << sf_strerror(nullptr);
    SF_INFO out{};
    out.samplerate = in.samplerate;
    out.channels = in.channels;
    out.format = format;
    SNDFILE* to = sf_open(target.c_str(), SFM_WRITE, &out);
    ASSERT_NE(to, nullptr) << sf_strerror(nullptr);
    std::vector<float> block(4096 * static_cast<std::size_t>(in.channels));
    sf_count_t n = 0;
    while ((n = sf_readf_float(from, block.data(), 4096)) > 0) sf_writef_float(to, block.data(), n);
    sf_close(to);
    sf_close(from);
}

// The best Pearson correlation of `b` shifted by up to `maxLag` samples
// against `a` (codecs delay their output by a few hundred samples).
double alignedCorrelation(const Signal& a, const Signal& b, int maxLag) {
    double best = -1.0;
    for (int lag = -maxLag / 8; lag <= maxLag; ++lag) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        std::size_t n = 0;
        for (std::size_t i = 0; i < a.length(); ++i) {
            const long long j = static_cast<long long>(i) + lag;
            if (j < 0 || j >= static_cast<long long>(b.length())) continue;
            const double x = a[i], y = b[static_cast<std::size_t>(j)];
            sa += x, sb += y, saa += x * x, sbb += y * y, sab += x * y;
            ++n;
        }
        if (n < a.length() / 2) continue;
        const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
        best = std::max(best, cov / std::sqrt(va * vb));
    }
    return best;
}

class SoundLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Speech-like: a gliding voiced tone with a fixed formant, four
        // syllables a second, at a rate the loader has to convert.
        reference_ = dir_ / "reference.wav";
        test::sox("-n -r 16000 -b 16 -c 1 {} synth 1.5 sawtooth 110-180 sine 700 remix - "
                  "lowpass 3500 tremolo 4 90 vol 0.6",
                  reference_);
    }

    // The reference written as `name`: by sox with `soxOutput` (its options
    // before the output) and `soxEffects` after it, or by libsndfile in
    // `sndfileFormat` when soxOutput is nullptr. Returns the path.
    std::string writeReferenceAs(const char* name, const char* soxOutput, int sndfileFormat,
                                 const std::string& soxEffects = "") {
        const std::string path = dir_ / name;
        if (soxOutput != nullptr)
            test::sox("'" + reference_ + "' " + soxOutput + " {}" + soxEffects, path);
        else
            convertWithSndfile(reference_, path, sndfileFormat);
        return path;
    }

    ScratchDir dir_;
    RecordingSink sink_;
    std::string reference_;
};

TEST_F(SoundLoaderTest, EveryFormatLoadsToTheReferenceSoundAndSimulates) {
    const std::optional<Signal> expected = loadSound(reference_, sink_);
    ASSERT_TRUE(expected.has_value());
    ASSERT_EQ(expected->length(), 30000u);

    const struct {
        const char* name;
        const char* soxOutput;  // sox options before the output, or nullptr
        int sndfileFormat;      // used when soxOutput is nullptr
        double maxError;        // lossless: the largest difference from the reference
        bool lossy;             // lossy: correlation once aligned
    } cases[] = {
        // sox writes 24- and 32-bit integer samples with an extensible header.
        {"24.wav", "-b 24", 0, 0.0, false},
        {"32.wav", "-b 32 -e signed-integer", 0, 0.0, false},
        {"float.wav", "-b 32 -e floating-point", 0, 0.0, false},
        {"floatex.wav", nullptr, SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 0.0, false},
        {"mulawex.wav", nullptr, SF_FORMAT_WAVEX | SF_FORMAT_ULAW, 0.04, false},
        {"double.wav", "-b 64 -e floating-point", 0, 0.0, false},
        // 8-bit companding: steps of up to 1/32 of the peak near full scale.
        {"mulaw.wav", "-e u-law", 0, 0.04, false},
        {"alaw.wav", "-e a-law", 0, 0.04, false},
        {"16.flac", "-b 16", 0, 0.0, false},
        {"24.flac", "-b 24", 0, 0.0, false},
        {"voix.aiff", "", 0, 0.0, false},
        {"voix.caf", "", 0, 0.0, false},
        {"voix.w64", "", 0, 0.0, false},
        {"voix.rf64", nullptr, SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 0.0, false},
        {"voix.ogg", "", 0, 0.0, true},
        {"voix.opus", nullptr, SF_FORMAT_OGG | SF_FORMAT_OPUS, 0.0, true},
        {"voix.mp3", "", 0, 0.0, true},
        // At 44.1 kHz the header counts the encoder's end padding, which the
        // decoder drops: the file is whole all the same.
        {"voix44.mp3", "-r 44100 -c 2", 0, 0.0, true},
    };
    SimParams params;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeReferenceAs(c.name, c.soxOutput, c.sndfileFormat);

        SoundDoc doc(sink_, path);
        ASSERT_EQ(doc.getState(), SoundState::Loaded);
        const Signal& loaded = *doc.signal();
        EXPECT_EQ(loaded.rate(), kWorkingRate);
        if (c.lossy) {
            EXPECT_NEAR(loaded.length(), expected->length(), 2000u);
            EXPECT_GT(alignedCorrelation(*expected, loaded, 2000), 0.98);
        } else {
            ASSERT_EQ(loaded.length(), expected->length());
            double worst = 0.0;
            for (std::size_t i = 0; i < loaded.length(); ++i)
                worst = std::max(worst, std::fabs(loaded[i] - (*expected)[i]));
            EXPECT_LE(worst, c.maxError);
        }
        const std::unique_ptr<SoundDoc> processed = doc.deriveProcessed(params);
        ASSERT_NE(processed, nullptr);
        EXPECT_EQ(processed->signal()->length(), loaded.length());
        EXPECT_GT(processed->signal()->maxValue(), 0.5);
    }
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(SoundLoaderTest, ChannelsAreAveraged) {
    // Left the reference, right silent: half the reference before the peak
    // normalisation, so the same sound after it.
    const std::string stereo = dir_ / "stereo.flac";
    test::sox("'" + reference_ + "' -b 24 -c 2 {} remix 1 0", stereo);
    const std::optional<Signal> expected = loadSound(reference_, sink_);
    const std::optional<Signal> loaded = loadSound(stereo, sink_);
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->length(), expected->length());
    for (std::size_t i = 0; i < loaded->length(); ++i) ASSERT_NEAR((*loaded)[i], (*expected)[i], 1e-12) << i;

    // Decoded as stored: the mean of the channels, at the file's own rate.
    test::sox("-n -r 8000 -b 24 -c 2 {} synth 0.01 sine 300 sine 500", dir_ / "two.flac");
    test::sox("'" + (dir_ / "two.flac") + "' -e floating-point -b 64 {} remix 1,2", dir_ / "sum.wav");
    const std::optional<Signal> two = decodeSound(dir_ / "two.flac", sink_);
    const std::optional<Signal> sum = decodeSound(dir_ / "sum.wav", sink_);
    ASSERT_TRUE(two && sum);
    EXPECT_EQ(two->rate(), 8000u);
    ASSERT_EQ(two->length(), 80u);
    for (std::size_t i = 0; i < two->length(); ++i) EXPECT_NEAR((*two)[i], (*sum)[i], 1e-9) << i;
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(SoundLoaderTest, BrokenFilesSayWhyAndLoadNothing) {
    const auto make = [&](const std::string& name) {
        const std::string path = dir_ / name;
        test::sox("'" + reference_ + "' {}", path);
        return slurpBytes(path);
    };
    const std::string flac = make("whole.flac");
    const std::string ogg = make("whole.ogg");
    const std::string caf = make("whole.caf");
    const std::string aiff = make("whole.aiff");
    const std::string w64 = make("whole.w64");
    test::sox("'" + reference_ + "' -b 24 {}", dir_ / "whole24.wav");
    const std::string wav24 = slurpBytes(dir_ / "whole24.wav");
    // An MP3 whose frames stop early: its header announces more than it holds.
    // (A cut MP3 is not among them: its count is estimated from the file's
    // size, so a cut file announces what it holds, give or take the encoder's
    // padding, and loads as the shorter sound it is.)
    const std::string mp3 = make("whole.mp3");

    std::string flippedFlac = flac;
    for (std::size_t i = 200; i < flippedFlac.size(); i += 97) flippedFlac[i] ^= 0x5a;
    std::string flippedMp3 = mp3;
    for (std::size_t i = 200; i < flippedMp3.size(); i += 97) flippedMp3[i] ^= 0x5a;

    // A float WAV holding a NaN.
    std::vector<std::uint8_t> floats(12);
    const float values[] = {0.5f, std::numeric_limits<float>::quiet_NaN(), -0.5f};
    std::memcpy(floats.data(), values, sizeof values);
    test::writeWavBytes(dir_ / "nan.wav", {3, 1, 20000, 32}, floats);
    // One frame more than a result at the working rate can hold in a WAV file
    // (about 14.9 hours) of 24-bit samples at 1000 Hz; sparse, so the test
    // writes almost nothing.
    constexpr std::uint64_t kTooLong24 = kMaxWorkingSamples / 20 + 1;
    test::writeWavBytes(dir_ / "long24.wav", {1, 1, 1000, 24}, {}, 3 * kTooLong24);
    std::filesystem::resize_file(dir_ / "long24.wav", 44 + 3 * kTooLong24);
    // A float WAV below the lowest rate: no sound.
    test::writeWavBytes(dir_ / "slow.wav", {3, 1, 500, 32}, floats);
    // Headers no recording has, for both readers.
    const std::vector<std::uint8_t> some(6000, 0x11);
    test::writeWavBytes(dir_ / "fast16.wav", {1, 1, 4000000000u, 16}, some);
    test::writeWavBytes(dir_ / "fast24.wav", {1, 1, 4000000000u, 24}, some);
    test::writeWavBytes(dir_ / "wide16.wav", {1, 65535, 20000, 16}, some);
    test::writeWavBytes(dir_ / "wide24.wav", {1, 65535, 20000, 24}, some);
    // Bytes without any sound header, under names some libraries read
    // without one.
    std::string garbage(3000, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>("garbage!"[i % 8]);

    const struct {
        const char* name;
        std::string bytes;  // written unless empty
        const char* reason;  // nullptr: only the open message; "": any reason
    } cases[] = {
        {"half.flac", flac.substr(0, flac.size() / 2), ""},
        {"header.flac", flac.substr(0, 30), ""},
        {"flipped.flac", flippedFlac, ""},
        {"half.ogg", ogg.substr(0, ogg.size() / 2), ""},
        {"header.ogg", ogg.substr(0, 30), ""},
        {"half.caf", caf.substr(0, caf.size() / 2), ""},
        {"header.aiff", aiff.substr(0, 30), ""},
        {"header.w64", w64.substr(0, 30), ""},
        {"header24.wav", wav24.substr(0, 30), nullptr},
        {"flipped.mp3", flippedMp3, "File truncated: "},
        {"nan.wav", "", "Samples not finite (NaN or infinity)"},
        {"long24.wav", "", "Sound too long"},
        {"slow.wav", "", nullptr},
        {"fast16.wav", "", "Sample rate out of range: 4000000000 Hz"},
        {"fast24.wav", "", "Sample rate out of range: 4000000000 Hz"},
        {"wide16.wav", "", "Too many channels: 65535"},
        {"wide24.wav", "", ""},
        {"garbage.au", garbage, nullptr},
        {"garbage.snd", garbage, nullptr},
        {"garbage.vox", garbage, nullptr},
        {"garbage.gsm", garbage, nullptr},
        {"magic.flac", "fLaC and nothing that follows it", ""},
        {"text.flac", "ceci n'est pas un son", nullptr},
        {"noise.mp3", std::string(3000, '\x01'), nullptr},
        {"missing.ogg", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ / c.name;
        if (!c.bytes.empty()) writeBytes(path, c.bytes);
        sink_.messages.clear();
        SoundDoc doc(sink_, path);
        EXPECT_EQ(doc.getState(), SoundState::Empty);
        EXPECT_EQ(doc.signal(), nullptr);
        EXPECT_EQ(doc.getName(), path);
        if (c.reason == nullptr) {
            EXPECT_EQ(sink_.messages, std::vector<std::string>{kCannotOpen + path});
        } else {
            ASSERT_EQ(sink_.messages.size(), 2u);
            EXPECT_EQ(sink_.messages[0], kCannotRead + path);
            EXPECT_FALSE(sink_.messages[1].empty());
            EXPECT_EQ(sink_.messages[1].rfind(c.reason, 0), 0u) << sink_.messages[1];
        }
    }

    // Without a MessageSink the same messages come back as one text.
    std::string error;
    EXPECT_FALSE(loadSound(dir_ / "half.flac", error).has_value());
    EXPECT_EQ(error.rfind(kCannotRead + (dir_ / "half.flac") + "\n", 0), 0u) << error;
}

TEST_F(SoundLoaderTest, HeaderLengthIsTheLengthThatLoads) {
    // Lengths that do not divide evenly, raised and lowered to the working
    // rate, so the header's count goes through the resampler's rounding.
    const struct {
        const char* name;
        const char* soxOutput;  // sox options before the output, or nullptr
        int sndfileFormat;      // used when soxOutput is nullptr
    } cases[] = {
        {"16.wav", "-b 16", 0},
        {"8k.wav", "-r 8000 -b 16", 0},
        {"24.wav", "-b 24", 0},
        {"float.wav", "-r 44100 -b 32 -e floating-point", 0},
        {"16.flac", "-b 16", 0},
        {"44k.flac", "-r 44100 -b 24", 0},
        {"voix.aiff", "-r 22050", 0},
        {"voix.ogg", "", 0},
        {"voix.mp3", "", 0},
        {"voix.opus", nullptr, SF_FORMAT_OGG | SF_FORMAT_OPUS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = writeReferenceAs(c.name, c.soxOutput, c.sndfileFormat, " trim 0 1.2345");
        const std::optional<Signal> loaded = loadSound(path, sink_);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(soundWorkingLength(path), loaded->length());
    }
    EXPECT_TRUE(sink_.messages.empty());

    // No length where nothing would load.
    writeBytes(dir_ / "text.flac", "ceci n'est pas un son");
    test::writeWavBytes(dir_ / "slow.wav", {1, 1, 500, 16}, bytes16({1, 2, 3}));
    for (const char* name : {"text.flac", "slow.wav", "missing.ogg", ""}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(soundWorkingLength(dir_ / name).has_value());
    }
}

// A copy of `flac` whose STREAMINFO announces `frames` frames (36 bits,
// right after the rate, channels and sample size).
std::string announcingFrames(std::string flac, std::uint64_t frames) {
    constexpr std::size_t kFieldsAt = 4 + 4 + 10;  // "fLaC", block header, block and frame sizes
    std::uint64_t fields = 0;
    for (std::size_t i = 0; i < 8; ++i) fields = fields << 8 | static_cast<std::uint8_t>(flac[kFieldsAt + i]);
    fields = (fields & ~((std::uint64_t{1} << 36) - 1)) | frames;
    for (std::size_t i = 0; i < 8; ++i) flac[kFieldsAt + 7 - i] = static_cast<char>(fields >> (8 * i));
    return flac;
}

TEST_F(SoundLoaderTest, HeaderThatLiesIsBoundedByTheFileSize) {
    test::sox("'" + reference_ + "' {}", dir_ / "honest.flac");
    const std::string flac = slurpBytes(dir_ / "honest.flac");
    const std::uint64_t plausible = kFramesPerFileByte * flac.size();
    // Within the longest sound at 16000 Hz, and beyond it.
    for (const std::uint64_t announced : {std::uint64_t{100'000'000}, (std::uint64_t{1} << 36) - 1}) {
        SCOPED_TRACE(announced);
        ASSERT_GT(announced, plausible);
        const std::string path = dir_ / "lies.flac";
        writeBytes(path, announcingFrames(flac, announced));
        EXPECT_EQ(soundWorkingLength(path), workingLength(plausible, 16000));
    }
    // The patch itself changes nothing else: told the truth, the same file
    // gives its real length.
    writeBytes(dir_ / "patched.flac", announcingFrames(flac, 24000));
    EXPECT_EQ(soundWorkingLength(dir_ / "patched.flac"), 30000u);
}

TEST_F(SoundLoaderTest, DecoderAsksBeforeDecodingWithTheBoundedLength) {
    test::sox("'" + reference_ + "' {}", dir_ / "voix.flac");
    const std::string flac = slurpBytes(dir_ / "voix.flac");
    writeBytes(dir_ / "lies.flac", announcingFrames(flac, 100'000'000));
    writeBytes(dir_ / "long.flac", announcingFrames(flac, (std::uint64_t{1} << 36) - 1));

    std::vector<SndfileHeader> asked;
    const auto refuse = [&](const SndfileHeader& header) {
        asked.push_back(header);
        return std::string("refused");
    };
    SndfileDecoded d = decodeWithSndfile(dir_ / "voix.flac", kMinSoundRate, kMaxSoundSeconds, refuse);
    EXPECT_EQ(d.status, SndfileDecoded::Status::Failed);
    EXPECT_EQ(d.reason, "refused");
    EXPECT_EQ(d.signal.length(), 0u);
    d = decodeWithSndfile(dir_ / "lies.flac", kMinSoundRate, kMaxSoundSeconds, refuse);
    EXPECT_EQ(d.reason, "refused");
    // Too long says so first; the question is not asked.
    d = decodeWithSndfile(dir_ / "long.flac", kMinSoundRate, kMaxSoundSeconds, refuse);
    EXPECT_EQ(d.reason, "Sound too long");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].frames, 24000u);
    EXPECT_EQ(asked[0].rate, 16000u);
    EXPECT_EQ(asked[1].frames, kFramesPerFileByte * flac.size());

    d = decodeWithSndfile(dir_ / "voix.flac", kMinSoundRate, kMaxSoundSeconds,
                          [](const SndfileHeader&) { return std::string(); });
    EXPECT_EQ(d.status, SndfileDecoded::Status::Decoded);
    EXPECT_EQ(d.signal.length(), 24000u);
}

TEST_F(SoundLoaderTest, MemoryCheckBeforeDecodingAndAfterAgree) {
    // The check before decoding sees all the memory; the one after it sees
    // what the decoded samples left. Neither may count those samples twice:
    // both take the same decision and say the same sizes.
    const struct {
        std::uint64_t frames;
        std::uint32_t rate;
    } sounds[] = {{3600ull * 8000, 8000}, {3600ull * 44100, 44100}, {3600ull * 20000, 20000}, {1000, 16000}};
    for (const auto& s : sounds) {
        SCOPED_TRACE(s.rate);
        const std::uint64_t total = loadingBytes(s.frames, s.rate);
        const std::uint64_t held = s.frames * sizeof(double);
        EXPECT_FALSE(memoryRefusal(s.frames, s.rate, 0, std::nullopt).has_value());
        for (const std::uint64_t available : {total, total - 1, total / 3, held + 1, held / 2}) {
            SCOPED_TRACE(available);
            const std::optional<std::string> before = memoryRefusal(s.frames, s.rate, 0, available);
            EXPECT_EQ(before.has_value(), available < total);
            if (before) {
                EXPECT_EQ(*before, "Pas assez de mémoire pour ce son : il faudrait environ " + memoryText(total) +
                                       ", " + memoryText(available) + " sont disponibles.");
            }
            // Only a sound whose samples fitted gets to the check after decoding.
            if (available >= held) {
                EXPECT_EQ(memoryRefusal(s.frames, s.rate, held, available - held), before);
            }
        }
    }
}

// A 64-bit float sound whose loudest sample has no finite reciprocal loads
// normalised like any other, not as infinities and NaN.
TEST_F(SoundLoaderTest, ASoundOfSubnormalSamplesLoadsFinite) {
    for (const double peak : {1e-310, std::numeric_limits<double>::denorm_min()}) {
        SCOPED_TRACE(peak);
        std::vector<std::uint8_t> bytes(8 * 400);
        for (int t = 0; t < 400; ++t) {
            const double x = t == 17 ? -peak : peak * std::sin(0.1 * t);
            std::memcpy(&bytes[8 * t], &x, 8);
        }
        test::writeWavBytes(dir_ / "tiny.wav", {3, 1, 20000, 64}, bytes);
        const std::optional<Signal> s = loadSound(dir_ / "tiny.wav", sink_);
        ASSERT_TRUE(s.has_value());
        double largest = 0.0;
        for (const double x : s->samples()) {
            ASSERT_TRUE(std::isfinite(x));
            largest = std::max(largest, std::fabs(x));
        }
        EXPECT_EQ(largest, PeakNormaliser::kPeak);
        EXPECT_EQ((*s)[17], -PeakNormaliser::kPeak);
    }
}

// A file holding fewer frames than its header announces is refused as
// truncated, whichever reader takes it; one holding more is read to its end.
TEST_F(SoundLoaderTest, FilesHoldingOtherThanTheirHeaderSays) {
    for (const char* name : {"cut.aiff", "cut.w64", "cut24.wav", "cut16.wav"}) {
        SCOPED_TRACE(name);
        const std::string whole = dir_ / (std::string("whole-") + name);
        test::sox("'" + reference_ + "' " + (std::strstr(name, "24") ? "-b 24 " : "") + "{}", whole);
        const std::string bytes = slurpBytes(whole);
        writeBytes(dir_ / name, bytes.substr(0, bytes.size() / 2));
        sink_.messages.clear();
        EXPECT_FALSE(decodeSound(dir_ / name, sink_).has_value());
        ASSERT_EQ(sink_.messages.size(), 2u);
        EXPECT_EQ(sink_.messages[0], kCannotRead + (dir_ / name));
        EXPECT_EQ(sink_.messages[1].rfind("File truncated: ", 0), 0u) << sink_.messages[1];
    }

    // A FLAC header announcing half the frames: the whole sound all the same.
    const std::string flac = dir_ / "whole.flac";
    test::sox("'" + reference_ + "' {}", flac);
    std::string bytes = slurpBytes(flac);
    ASSERT_EQ(bytes.compare(0, 4, "fLaC"), 0);
    const std::uint64_t total = (std::uint64_t{static_cast<unsigned char>(bytes[21]) & 0x0Fu} << 32) |
                                (std::uint64_t{static_cast<unsigned char>(bytes[22])} << 24) |
                                (std::uint64_t{static_cast<unsigned char>(bytes[23])} << 16) |
                                (std::uint64_t{static_cast<unsigned char>(bytes[24])} << 8) |
                                static_cast<unsigned char>(bytes[25]);
    ASSERT_EQ(total, 24000u);
    const std::uint64_t half = total / 2;
    bytes[21] = static_cast<char>((bytes[21] & 0xF0) | ((half >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i) bytes[22 + i] = static_cast<char>(half >> (24 - 8 * i));
    writeBytes(dir_ / "half-count.flac", bytes);
    sink_.messages.clear();
    const std::optional<Signal> whole = decodeSound(flac, sink_);
    const std::optional<Signal> counted = decodeSound(dir_ / "half-count.flac", sink_);
    ASSERT_TRUE(whole && counted);
    EXPECT_EQ(counted->length(), 24000u);
    EXPECT_TRUE(std::equal(counted->data(), counted->data() + counted->length(), whole->data()));
    EXPECT_TRUE(sink_.messages.empty());

    // An MP3 with an encoder's tag counts its frames exactly, less the
    // encoder's delay and padding: at 8000 Hz, 3 % cut off is refused where a
    // fixed tolerance of 2833 frames let it through.
    const std::string lame = dir_ / "tagged.mp3";
    test::sox("'" + reference_ + "' -r 8000 {} repeat 6", dir_ / "long8k.wav");
    ASSERT_EQ(std::system(("lame --quiet -b 32 '" + (dir_ / "long8k.wav") + "' '" + lame + "'").c_str()), 0);
    sink_.messages.clear();
    const std::optional<Signal> tagged = decodeSound(lame, sink_);
    ASSERT_TRUE(tagged.has_value()) << (sink_.messages.empty() ? "" : sink_.messages.back());
    EXPECT_EQ(tagged->length(), 8000u * 21 / 2);
    bytes = slurpBytes(lame);
    writeBytes(dir_ / "cut.mp3", bytes.substr(0, bytes.size() * 97 / 100));
    EXPECT_FALSE(decodeSound(dir_ / "cut.mp3", sink_).has_value());
    ASSERT_FALSE(sink_.messages.empty());
    EXPECT_EQ(sink_.messages.back().rfind("File truncated: ", 0), 0u) << sink_.messages.back();
}

TEST_F(SoundLoaderTest, WavFilesOurReaderTakesLoadExactlyAsBefore) {
    // What a document held before other formats were read: readWav, then the
    // peak normalisation.
    test::writeWavBytes(dir_ / "stereo16.wav", {1, 2, 44100, 16}, bytes16({3, 4, -3, -4, 1000, -7, 20000, 5}));
    test::writeWavBytes(dir_ / "mono8.wav", {1, 1, 11025, 8}, {0, 128, 255, 127, 30, 200});
    test::writeWavBytes(dir_ / "ext16.wav", {0xFFFE, 1, 20000, 16}, bytes16({100, -300, 7}));
    test::writeWavBytes(dir_ / "claims.wav", {1, 1, 20000, 16}, bytes16({5, -5, 9}), 0xFFFFFFF0LL);
    test::writeWavBytes(dir_ / "four.wav", {1, 4, 8000, 16}, bytes16({1, 2, 3, 4, -1, -2, -3, -5, 9, 9, 9, 9}));
    test::writeWavBytes(dir_ / "nochannels.wav", {1, 0, 20000, 16}, bytes16({1, 2}));
    constexpr std::uint64_t kTooLong8 = kMaxWorkingSamples / 20 + 1;
    test::writeWavBytes(dir_ / "long8.wav", {1, 1, 1000, 8}, {}, kTooLong8);
    std::filesystem::resize_file(dir_ / "long8.wav", 44 + kTooLong8);
    test::sox("-n -r 22050 -b 16 -c 2 {} synth 0.2 sine 440 sine 660", dir_ / "sox16.wav");
    test::sox("-n -r 8000 -b 8 -c 1 {} synth 0.2 sine 440", dir_ / "sox8.wav");

    for (const char* name :
         {"stereo16.wav", "mono8.wav", "ext16.wav", "claims.wav", "four.wav", "nochannels.wav", "long8.wav",
          "sox16.wav", "sox8.wav", "reference.wav"}) {
        SCOPED_TRACE(name);
        RecordingSink before, now;
        const std::optional<Signal> old = readWav(dir_ / name, before);
        const std::optional<Signal> loaded = loadSound(dir_ / name, now);
        EXPECT_EQ(now.messages, before.messages);
        ASSERT_EQ(loaded.has_value(), old.has_value());
        if (!old) continue;
        const Signal expected = PeakNormaliser().process(*old);
        EXPECT_EQ(loaded->rate(), expected.rate());
        EXPECT_TRUE(loaded->samples() == expected.samples());
    }
}

}  // namespace
}  // namespace phonara
