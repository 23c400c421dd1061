// SPDX-License-Identifier: GPL-3.0-or-later
// WavFile and its chunk reader: the written header, files written by sox in
// every layout the reader must accept, files we write as sox reads them, and
// malformed inputs, each with its message.

#include "tests/wav/WavTestFiles.h"
#include "wav/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace phonara {
namespace {

using test::Bytes;
using test::Chunk;

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A deterministic sample pattern covering the whole byte range.
Bytes patternBytes(std::size_t count) {
    Bytes out(count);
    std::uint32_t x = 12345;
    for (auto& b : out) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return out;
}

std::vector<std::int16_t> wordsOf(const Bytes& bytes) {
    std::vector<std::int16_t> words(bytes.size() / 2);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return words;
}

class WavFileTest : public ::testing::Test {
protected:
    test::ScratchDir dir;

    // A WAV file written by sox from raw little-endian sample bytes.
    std::string soxWav(const Bytes& raw, int rate, int bits, int channels, const std::string& type = "wav") {
        const std::string rawPath = dir.path("in.raw");
        const std::string wavPath = dir.path("sox-" + std::to_string(bits) + "-" + std::to_string(channels) + "-" + type + ".wav");
        test::writeFile(rawPath, raw);
        const std::string encoding = bits == 8 ? "unsigned-integer" : "signed-integer";
        test::run("sox -t raw -r " + std::to_string(rate) + " -e " + encoding + " -b " + std::to_string(bits) +
                  " -c " + std::to_string(channels) + " -L '" + rawPath + "' -t " + type + " '" + wavPath + "'");
        return wavPath;
    }

    std::string fileOf(const Bytes& bytes, const std::string& name = "case.wav") {
        const std::string path = dir.path(name);
        test::writeFile(path, bytes);
        return path;
    }
};

// --- Writing ---------------------------------------------------------------

TEST_F(WavFileTest, WritesTheFixedHeaderThenTheSampleBytes) {
    const std::string path = dir.path("three.wav");
    WavFile wav;
    ASSERT_TRUE(wav.openForWriting(path));
    wav.setPcmFormat(20000, 16, 1);
    const std::int16_t samples[] = {1, -1, 256};
    ASSERT_TRUE(wav.writeBlock16(samples, 3));
    EXPECT_TRUE(wav.close());

    const Bytes expected = {0x52, 0x49, 0x46, 0x46, 0x2A, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
                            0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x20, 0x4E, 0x00, 0x00, 0x40, 0x9C,
                            0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x06, 0x00, 0x00, 0x00,
                            0x01, 0x00, 0xFF, 0xFF, 0x00, 0x01};
    EXPECT_EQ(test::readFile(path), expected);
}

TEST_F(WavFileTest, AnOutputClosedWithoutSamplesIsAnEmptyWav) {
    const std::string path = dir.path("empty.wav");
    WavFile wav;
    ASSERT_TRUE(wav.openForWriting(path));
    EXPECT_TRUE(wav.close());
    const Bytes bytes = test::readFile(path);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), (Bytes{36, 0, 0, 0}));
    EXPECT_EQ(Bytes(bytes.begin() + 40, bytes.end()), (Bytes{0, 0, 0, 0}));
}

TEST_F(WavFileTest, OddSampleDataGetsNoPadByteAndAnUnroundedSize) {
    const std::string path = dir.path("odd.wav");
    WavFile wav;
    ASSERT_TRUE(wav.openForWriting(path));
    wav.setPcmFormat(8000, 8, 1);
    ASSERT_TRUE(wav.writeSample8(0x1FF));  // only the low 8 bits
    ASSERT_TRUE(wav.writeSample8(0));
    ASSERT_TRUE(wav.writeSample8(-1));
    EXPECT_TRUE(wav.close());
    const Bytes bytes = test::readFile(path);
    ASSERT_EQ(bytes.size(), 47u);
    EXPECT_EQ(bytes[4], 39);
    EXPECT_EQ(bytes[40], 3);
    EXPECT_EQ(Bytes(bytes.begin() + 44, bytes.end()), (Bytes{0xFF, 0x00, 0xFF}));
}

// Files we write must read back the same through an independent reader.
struct WrittenCase {
    int bits;
    int channels;
    std::uint32_t rate;
};

class WavWrittenBySelf : public WavFileTest, public ::testing::WithParamInterface<WrittenCase> {};

TEST_P(WavWrittenBySelf, SoxReadsBackFormatAndSamples) {
    const WrittenCase c = GetParam();
    const std::uint32_t frames = 1001;
    const Bytes raw = patternBytes(frames * static_cast<std::uint32_t>(c.channels) * static_cast<std::uint32_t>(c.bits / 8));
    const std::string path = dir.path("ours.wav");
    {
        WavFile wav;
        ASSERT_TRUE(wav.openForWriting(path));
        wav.setPcmFormat(c.rate, static_cast<std::int16_t>(c.bits), static_cast<std::int16_t>(c.channels));
        if (c.bits == 16) {
            const auto words = wordsOf(raw);
            // Half in one block, the rest sample by sample.
            ASSERT_TRUE(wav.writeBlock16(words.data(), frames / 2));
            for (std::size_t i = (frames / 2) * static_cast<std::size_t>(c.channels); i < words.size(); ++i)
                ASSERT_TRUE(wav.writeSample16(words[i]));
        } else {
            ASSERT_TRUE(wav.writeBlock8(raw.data(), frames));
        }
        EXPECT_EQ(wav.dataLength(), raw.size());
        ASSERT_TRUE(wav.close());
    }
    EXPECT_EQ(test::run("soxi -r '" + path + "'"), std::to_string(c.rate) + "\n");
    EXPECT_EQ(test::run("soxi -c '" + path + "'"), std::to_string(c.channels) + "\n");
    EXPECT_EQ(test::run("soxi -b '" + path + "'"), std::to_string(c.bits) + "\n");
    EXPECT_EQ(test::run("soxi -s '" + path + "'"), std::to_string(frames) + "\n");
    const std::string encoding = c.bits == 8 ? "unsigned-integer" : "signed-integer";
    const std::string decoded = test::run("sox '" + path + "' -t raw -e " + encoding + " -L -");
    EXPECT_EQ(toBytes(decoded), raw);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavWrittenBySelf,
                         ::testing::Values(WrittenCase{16, 1, 20000}, WrittenCase{16, 2, 44100},
                                           WrittenCase{8, 1, 8000}, WrittenCase{8, 2, 11025}));

TEST_F(WavFileTest, RealSamplesAreScaledAndTruncated) {
    struct Case {
        int bits;
        double value;
        int written;  // unsigned byte for 8 bits, signed word for 16
    };
    const Case cases[] = {
        {8, 0.0, 127},     {8, -1.0, 0},       {8, 1.0, 254},      {8, 0.5, 190},  // 190.5 truncated
        {8, 1.5, 255},     {8, -3.0, 0},       // beyond the range: saturated
        {16, -1.0, -32767}, {16, 1.0, 32767},   {16, 0.5, 16383},   {16, -0.5, -16383},
        {16, 2.0, 32767},  {16, -2.0, -32768}, {16, std::numeric_limits<double>::quiet_NaN(), 0},
        {8, std::numeric_limits<double>::quiet_NaN(), 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.value);
        const std::string path = dir.path("real.wav");
        WavFile wav;
        ASSERT_TRUE(wav.openForWriting(path));
        wav.setPcmFormat(8000, static_cast<std::int16_t>(c.bits), 1);
        ASSERT_TRUE(wav.writeSampleReal(c.value));
        ASSERT_TRUE(wav.writeSampleFloat(static_cast<float>(c.value)));
        ASSERT_TRUE(wav.close());
        const Bytes bytes = test::readFile(path);
        if (c.bits == 8) {
            ASSERT_EQ(bytes.size(), 46u);
            EXPECT_EQ(bytes[44], c.written);
            EXPECT_EQ(bytes[45], c.written);
        } else {
            ASSERT_EQ(bytes.size(), 48u);
            const auto words = wordsOf(Bytes(bytes.begin() + 44, bytes.end()));
            EXPECT_EQ(words[0], c.written);
            EXPECT_EQ(words[1], c.written);
        }
    }
}

TEST_F(WavFileTest, RealSamplesReadAsScaledValues) {
    WavFile wav;
    ASSERT_TRUE(wav.openForReading(fileOf(test::riffFile("WAVE", {test::pcmFormat(1, 8000, 8), {"data", {127, 0, 254, 255}}}))));
    double x = 9;
    ASSERT_TRUE(wav.readSampleReal(x));
    EXPECT_EQ(x, 0.0);
    ASSERT_TRUE(wav.readSampleReal(x));
    EXPECT_EQ(x, -1.0);
    ASSERT_TRUE(wav.readSampleReal(x));
    EXPECT_EQ(x, 1.0);
    float f = 0;
    ASSERT_TRUE(wav.readSampleFloat(f));
    EXPECT_FLOAT_EQ(f, 255.0f / 127.0f - 1.0f);

    Bytes words;
    test::put16(words, 32767);
    test::put16(words, static_cast<std::uint16_t>(-32768));
    ASSERT_TRUE(wav.openForReading(fileOf(test::riffFile("WAVE", {test::pcmFormat(1, 8000, 16), {"data", words}}), "w16.wav")));
    ASSERT_TRUE(wav.readSampleReal(x));
    EXPECT_EQ(x, 1.0);
    ASSERT_TRUE(wav.readSampleReal(x));
    EXPECT_EQ(x, -32768.0 / 32767.0);
    EXPECT_FALSE(wav.readSampleReal(x));
    EXPECT_STREQ(wav.errorText(), "Couldn't read samples");
}

TEST_F(WavFileTest, OutputsStayBelowTwoGigabytes) {
    WavFile wav;
    ASSERT_TRUE(wav.openForWriting(dir.path("big.wav")));
    wav.setPcmFormat(20000, 16, 1);
    const std::uint8_t small[4] = {};
    // Refused before a byte is taken from the (much smaller) buffer.
    EXPECT_FALSE(wav.writeBytes(small, 0x7FFFFFFFu));
    EXPECT_STREQ(wav.errorText(), "Couldn't write samples");
    EXPECT_FALSE(wav.writeBlock16(reinterpret_cast<const std::int16_t*>(small), 0x40000000u));
    EXPECT_EQ(wav.dataLength(), 0u);
    EXPECT_TRUE(wav.close());
}

TEST_F(WavFileTest, OperationsOnTheWrongSideFailWithTheirMessage) {
    WavFile wav;
    std::uint8_t byte = 0;
    std::int16_t word = 0;
    EXPECT_STREQ(wav.errorText(), "");
    EXPECT_FALSE(wav.rewindToSamples());

    wav.setPcmFormat(8000, 8, 1);
    EXPECT_FALSE(wav.readSample8(byte));
    EXPECT_STREQ(wav.errorText(), "Couldn't read samples");
    EXPECT_FALSE(wav.writeSample8(1));
    EXPECT_STREQ(wav.errorText(), "Couldn't write samples");
    EXPECT_FALSE(wav.readSample16(word));
    EXPECT_STREQ(wav.errorText(), "Sample size mismatch");

    WavFile source;
    EXPECT_FALSE(wav.appendSamplesOf(source));
    EXPECT_STREQ(wav.errorText(), "Copy to an unopened file");
    ASSERT_TRUE(wav.openForWriting(dir.path("out.wav")));
    EXPECT_FALSE(wav.appendSamplesOf(source));
    EXPECT_STREQ(wav.errorText(), "Copy from an unopened file");
    EXPECT_FALSE(wav.appendSamplesOf(wav));
    EXPECT_STREQ(wav.errorText(), "Copy from an unopened file");

    // A success leaves the last message in place.
    EXPECT_TRUE(wav.writeSample8(1));
    EXPECT_STREQ(wav.errorText(), "Copy from an unopened file");
    std::string title, value;
    EXPECT_FALSE(wav.firstTextItem(title, value));
    EXPECT_TRUE(wav.close());
    EXPECT_TRUE(wav.close());
}

TEST_F(WavFileTest, RewindingAnOutputOverwritesFromTheFirstSample) {
    const std::string path = dir.path("rewind.wav");
    WavFile wav;
    ASSERT_TRUE(wav.openForWriting(path));
    wav.setPcmFormat(8000, 8, 1);
    ASSERT_TRUE(wav.writeSample8(1));
    ASSERT_TRUE(wav.writeSample8(2));
    ASSERT_TRUE(wav.rewindToSamples());
    ASSERT_TRUE(wav.writeSample8(3));
    ASSERT_TRUE(wav.close());
    const Bytes bytes = test::readFile(path);
    EXPECT_EQ(Bytes(bytes.begin() + 44, bytes.end()), (Bytes{3, 2}));
    EXPECT_EQ(bytes[40], 3);  // every completed write counts
}

// --- Reading files written by sox --------------------------------------------

struct SoxCase {
    int bits;
    int channels;
    int rate;
    const char* type;  // "wav" writes the extensible format above 16 bits; "wavpcm" never does
};

class WavWrittenBySox : public WavFileTest, public ::testing::WithParamInterface<SoxCase> {};

TEST_P(WavWrittenBySox, ReadsFormatAndEverySample) {
    const SoxCase c = GetParam();
    const std::uint32_t frames = 777;
    const std::uint32_t width = static_cast<std::uint32_t>(c.bits / 8);
    const Bytes raw = patternBytes(frames * static_cast<std::uint32_t>(c.channels) * width);
    const std::string path = soxWav(raw, c.rate, c.bits, c.channels, c.type);

    WavFile wav;
    ASSERT_TRUE(wav.openForReading(path)) << wav.errorText();
    EXPECT_EQ(wav.channels(), c.channels);
    EXPECT_EQ(wav.sampleRate(), static_cast<std::uint32_t>(c.rate));
    EXPECT_EQ(wav.bitsPerSample(), c.bits);
    EXPECT_EQ(wav.blockAlign(), c.channels * c.bits / 8);
    EXPECT_EQ(wav.bytesPerSecond(), static_cast<std::uint32_t>(c.rate * c.channels * c.bits / 8));
    EXPECT_EQ(wav.dataLength(), raw.size());
    EXPECT_EQ(wav.availableDataLength(), raw.size());
    // PCM, whether said by the tag or by an extensible header's subformat.
    EXPECT_EQ(wav.sampleFormat(), 1);

    if (c.bits == 16) {
        std::vector<std::int16_t> words(raw.size() / 2);
        ASSERT_TRUE(wav.readBlock16(words.data(), frames));
        EXPECT_EQ(words, wordsOf(raw));
        // And again one sample at a time.
        ASSERT_TRUE(wav.rewindToSamples());
        std::int16_t word = 0;
        for (std::size_t i = 0; i < words.size(); ++i) {
            ASSERT_TRUE(wav.readSample16(word));
            ASSERT_EQ(word, words[i]) << i;
        }
    } else if (c.bits == 8) {
        Bytes bytes(raw.size());
        ASSERT_TRUE(wav.readBlock8(bytes.data(), frames));
        EXPECT_EQ(bytes, raw);
        ASSERT_TRUE(wav.rewindToSamples());
        std::uint8_t byte = 0;
        ASSERT_TRUE(wav.readSample8(byte));
        EXPECT_EQ(byte, raw[0]);
    } else {
        std::int16_t words[2];
        double real = 0;
        EXPECT_FALSE(wav.readBlock16(words, 1));
        EXPECT_STREQ(wav.errorText(), "Sample size mismatch");
        EXPECT_FALSE(wav.readSampleReal(real));
        EXPECT_STREQ(wav.errorText(), "Floats can be written only as 8 or 16-bit samples");
        EXPECT_FALSE(wav.writeSampleReal(0.0));
        EXPECT_STREQ(wav.errorText(), "Floats can be written only as 8 or 16-bit samples");
        Bytes bytes(raw.size());
        ASSERT_TRUE(wav.readBytes(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
        EXPECT_EQ(bytes, raw);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WavWrittenBySox,
                         ::testing::Values(SoxCase{16, 1, 20000, "wav"}, SoxCase{16, 2, 44100, "wav"},
                                           SoxCase{8, 1, 8000, "wav"}, SoxCase{8, 2, 22050, "wav"},
                                           SoxCase{24, 1, 48000, "wav"}, SoxCase{24, 2, 16000, "wavpcm"}));

// The chunks of a sox file rearranged: every layout reads the same samples.
TEST_F(WavFileTest, ChunksMayComeInAnyOrderWithPadBytesAndExtras) {
    const Bytes raw = patternBytes(2 * 2 * 301);
    const auto chunks = test::subChunks(test::readFile(soxWav(raw, 16000, 16, 2)));
    ASSERT_EQ(chunks.size(), 2u);
    const Chunk& fmt = chunks[0];
    const Chunk& data = chunks[1];
    ASSERT_EQ(fmt.id, "fmt ");
    ASSERT_EQ(data.id, "data");
    Chunk fmt18 = fmt;
    fmt18.data.insert(fmt18.data.end(), {0, 0});
    Chunk fmt40 = fmt;
    fmt40.data.resize(40, 0x55);
    const Chunk oddJunk{"junk", {1, 2, 3}};
    const Chunk empty{"zero", {}};
    const Chunk info = test::listChunk("INFO", {{"INAM", toBytes(std::string("Voice", 6))}});
    const Chunk other = test::listChunk("adtl", {{"labl", {0, 0, 0, 0, 'x', 0}}});

    const std::vector<std::pair<const char*, std::vector<Chunk>>> layouts = {
        {"data before fmt", {data, fmt}},
        {"odd chunk between", {fmt, oddJunk, data}},
        {"odd chunk first", {oddJunk, data, oddJunk, fmt}},
        {"empty chunks", {empty, fmt, empty, empty, data, empty}},
        {"18-byte fmt", {fmt18, data}},
        {"40-byte fmt", {fmt40, data}},
        {"lists around", {info, fmt, other, data, info}},
    };
    for (const auto& [name, layout] : layouts) {
        SCOPED_TRACE(name);
        WavFile wav;
        ASSERT_TRUE(wav.openForReading(fileOf(test::riffFile("WAVE", layout)))) << wav.errorText();
        EXPECT_EQ(wav.channels(), 2);
        EXPECT_EQ(wav.sampleRate(), 16000u);
        EXPECT_EQ(wav.dataLength(), raw.size());
        std::vector<std::int16_t> words(raw.size() / 2);
        ASSERT_TRUE(wav.readBlock16(words.data(), 301));
        EXPECT_EQ(words, wordsOf(raw));
    }
}

TEST_F(WavFileTest, AnOddDataChunkIsFollowedByItsPadByte) {
    // 3 bytes of data, a pad byte, then a LIST: reading 4 bytes runs into the pad.
    const Bytes file = test::riffFile("WAVE", {test::pcmFormat(1, 8000, 8), {"data", {10, 20, 30}},
                                               test::listChunk("INFO", {{"INAM", toBytes(std::string("A", 2))}})});
    WavFile wav;
    ASSERT_TRUE(wav.openForReading(fileOf(file)));
    EXPECT_EQ(wav.dataLength(), 3u);
    std::uint8_t block[4];
    ASSERT_TRUE(wav.readBlock8(block, 4));  // reading is not bounded by the chunk
    EXPECT_EQ(Bytes(block, block + 4), (Bytes{10, 20, 30, 0}));
    std::string title, value;
    ASSERT_TRUE(wav.firstTextItem(title, value));
    EXPECT_EQ(value, "A");
}

// --- Text items --------------------------------------------------------------

TEST_F(WavFileTest, TextItemsComeInFileOrderAndUnknownOnesAreSkipped) {
    const Bytes raw = patternBytes(40);
    const auto sox = test::subChunks(test::readFile(soxWav(raw, 8000, 16, 1)));
    Bytes display;
    test::put32(display, 1);  // display type: text
    test::putText(display, std::string("Shown", 6));
    const Chunk list = test::listChunk("INFO", {
                                                   {"INAM", toBytes(std::string("Voice", 6))},
                                                   {"IXYZ", toBytes(std::string("odd", 4))},
                                                   {"ICMT", toBytes("Test")},  // no terminator
                                               });
    const Chunk otherList = test::listChunk("adtl", {{"ICMT", toBytes(std::string("no", 3))}});
    const Chunk second = test::listChunk("INFO", {{"ISFT", toBytes(std::string("sox", 4))}});
    const Bytes file = test::riffFile("WAVE", {sox[0], list, otherList, {"DISP", display}, sox[1], second});

    WavFile wav;
    ASSERT_TRUE(wav.openForReading(fileOf(file)));
    std::vector<std::pair<std::string, std::string>> items;
    std::string title, value;
    for (bool more = wav.firstTextItem(title, value); more; more = wav.nextTextItem(title, value))
        items.emplace_back(title, value);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Name", "Voice"}, {"Comments", "Test"}, {"Display name", "Shown"}, {"Software", "sox"}};
    EXPECT_EQ(items, expected);

    // The walk moved the file: rewinding finds the samples again.
    ASSERT_TRUE(wav.rewindToSamples());
    std::vector<std::int16_t> words(20);
    ASSERT_TRUE(wav.readBlock16(words.data(), 20));
    EXPECT_EQ(words, wordsOf(raw));
}

TEST_F(WavFileTest, AFileWithoutTextItemsYieldsNone) {
    WavFile wav;
    ASSERT_TRUE(wav.openForReading(soxWav(patternBytes(20), 8000, 16, 1)));
    std::string title = "t", value = "v";
    EXPECT_FALSE(wav.firstTextItem(title, value));
    EXPECT_EQ(title, "t");
    EXPECT_FALSE(wav.nextTextItem(title, value));
}

// --- Copying -----------------------------------------------------------------

TEST_F(WavFileTest, AppendingCopiesEverySampleByteAcrossBlocks) {
    const Bytes raw = patternBytes(2 * 2 * 5000);  // several 4096-byte blocks
    WavFile source;
    ASSERT_TRUE(source.openForReading(soxWav(raw, 22050, 16, 2)));
    std::int16_t skip[8];
    ASSERT_TRUE(source.readBlock16(skip, 4));  // the copy starts from the first sample anyway

    const std::string path = dir.path("copy.wav");
    WavFile copy;
    ASSERT_TRUE(copy.openForWriting(path));
    EXPECT_FALSE(copy.formatEquals(source));
    copy.takeFormatOf(source);
    EXPECT_TRUE(copy.formatEquals(source));
    EXPECT_EQ(copy.dataLength(), 0u);
    ASSERT_TRUE(copy.appendSamplesOf(source));
    ASSERT_TRUE(copy.appendSamplesOf(source));
    EXPECT_EQ(copy.dataLength(), 2 * raw.size());
    ASSERT_TRUE(copy.close());

    Bytes twice = raw;
    twice.insert(twice.end(), raw.begin(), raw.end());
    EXPECT_EQ(toBytes(test::run("sox '" + path + "' -t raw -L -")), twice);
    EXPECT_EQ(test::run("soxi -r '" + path + "'"), "22050\n");
}

TEST_F(WavFileTest, AppendingFromATruncatedSourceFailsOnTheMissingBytes) {
    // The data chunk claims 10000 bytes; 100 are there.
    Bytes file = test::riffFile("WAVE", {test::pcmFormat(1, 8000, 8), {"data", patternBytes(100)}});
    file[40] = 0x10;
    file[41] = 0x27;
    WavFile source;
    ASSERT_TRUE(source.openForReading(fileOf(file)));
    EXPECT_EQ(source.dataLength(), 10000u);
    EXPECT_EQ(source.availableDataLength(), 100u);
    WavFile copy;
    ASSERT_TRUE(copy.openForWriting(dir.path("copy.wav")));
    copy.takeFormatOf(source);
    EXPECT_FALSE(copy.appendSamplesOf(source));
    EXPECT_STREQ(copy.errorText(), "Error reading samples from input file");
    EXPECT_EQ(copy.dataLength(), 0u);
    EXPECT_TRUE(copy.close());
}

// --- Malformed inputs ----------------------------------------------------------

struct BadCase {
    const char* name;
    Bytes bytes;
    const char* message;  // nullptr: opens
};

Bytes withSize(Bytes file, std::size_t at, std::uint32_t size) {
    for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    return file;
}

Bytes truncated(Bytes file, std::size_t size) {
    file.resize(size);
    return file;
}

std::vector<BadCase> badCases() {
    const Chunk fmt = test::pcmFormat(1, 8000, 16);
    const Chunk data{"data", {1, 0, 2, 0}};
    const Bytes good = test::riffFile("WAVE", {fmt, data});
    Bytes riffx = good;
    riffx[3] = 'X';
    Chunk shortFmt = fmt;
    shortFmt.data.resize(14);
    const Chunk emptyFmt{"fmt ", {}};
    return {
        {"empty file", {}, "Couldn't open file"},
        {"only RIFF", toBytes("RIFF"), "Couldn't open file"},
        {"RIFF without form", truncated(good, 8), "Couldn't open file"},
        {"RIFF with half a form", truncated(good, 10), "Couldn't open file"},
        {"text file", toBytes("rate = 1800\r\nfMin = 300\r\n"), "Couldn't open file"},
        {"big-endian RIFX", riffx, "Couldn't open file"},
        {"lower-case riff", toBytes("riff\x04\0\0\0WAVE"), "Couldn't open file"},
        {"AVI file", test::riffFile("AVI ", {fmt, data}), "Couldn't find RIFF, WAVE, or fmt"},
        {"WAVE with nothing", test::riffFile("WAVE", {}), "Couldn't find RIFF, WAVE, or fmt"},
        {"no fmt", test::riffFile("WAVE", {data}), "Couldn't find RIFF, WAVE, or fmt"},
        {"fmt in a LIST only", test::riffFile("WAVE", {test::listChunk("INFO", {fmt}), data}),
         "Couldn't find RIFF, WAVE, or fmt"},
        {"case differs", test::riffFile("WAVE", {{"FMT ", fmt.data}, data}), "Couldn't find RIFF, WAVE, or fmt"},
        {"fmt header cut", truncated(good, 16), "Couldn't find RIFF, WAVE, or fmt"},
        {"fmt of 0 bytes", test::riffFile("WAVE", {emptyFmt, data}), "Error reading format chunk"},
        {"fmt of 14 bytes", test::riffFile("WAVE", {shortFmt, data}), "Error reading format chunk"},
        {"fmt body cut", truncated(good, 30), "Error reading format chunk"},
        {"fmt claims 4 GB", withSize(good, 16, 0xFFFFFFF0u), "Error reading format chunk"},
        {"no data", test::riffFile("WAVE", {fmt}), "Couldn't find data chunk"},
        {"data header cut", truncated(good, 40), "Couldn't find data chunk"},
        {"data id cut", truncated(good, 38), "Couldn't find data chunk"},
        {"huge chunk hides data", test::riffFile("WAVE", {fmt, {"junk", Bytes(4)}, data}), nullptr},
        {"data outside RIFF", [&] {
             Bytes b = test::riffFile("WAVE", {fmt});
             const Bytes d = test::chunkBytes(data);
             b.insert(b.end(), d.begin(), d.end());
             return b;
         }(), "Couldn't find data chunk"},
    };
}

TEST_F(WavFileTest, MalformedFilesFailWithTheirMessage) {
    for (BadCase c : badCases()) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "huge chunk hides data") {
            c.bytes = withSize(c.bytes, 40, 0xFFFFFFFFu);  // the junk chunk's size
            c.message = "Couldn't find data chunk";
        }
        WavFile wav;
        const bool opened = wav.openForReading(fileOf(c.bytes));
        if (c.message == nullptr) {
            EXPECT_TRUE(opened) << wav.errorText();
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_STREQ(wav.errorText(), c.message);
        EXPECT_FALSE(wav.isOpenForReading());
        std::uint8_t byte = 0;
        EXPECT_FALSE(wav.readBytes(&byte, 1));
        std::string title, value;
        EXPECT_FALSE(wav.firstTextItem(title, value));
    }
}

TEST_F(WavFileTest, FieldsReadBeforeAMissingDataChunkStay) {
    WavFile wav;
    EXPECT_FALSE(wav.openForReading(fileOf(test::riffFile("WAVE", {test::pcmFormat(2, 11025, 8)}))));
    EXPECT_STREQ(wav.errorText(), "Couldn't find data chunk");
    EXPECT_EQ(wav.channels(), 2);
    EXPECT_EQ(wav.sampleRate(), 11025u);
}

TEST_F(WavFileTest, FormatFieldsAreNotValidated) {
    // Format tag 3, zero channels and zero block alignment all open; the
    // sized operations only look at the bits per sample.
    Chunk fmt{"fmt ", {}};
    test::put16(fmt.data, 3);
    test::put16(fmt.data, 0);
    test::put32(fmt.data, 0);
    test::put32(fmt.data, 0);
    test::put16(fmt.data, 0);
    test::put16(fmt.data, 16);
    WavFile wav;
    ASSERT_TRUE(wav.openForReading(fileOf(test::riffFile("WAVE", {fmt, {"data", {1, 0}}}))));
    EXPECT_EQ(wav.formatTag(), 3);
    EXPECT_EQ(wav.blockAlign(), 0);
    std::int16_t word = 7;
    EXPECT_TRUE(wav.readBlock16(&word, 1000));  // zero channels: nothing to read
    EXPECT_EQ(word, 7);
    ASSERT_TRUE(wav.readSample16(word));
    EXPECT_EQ(word, 1);
}

TEST_F(WavFileTest, ADataChunkClaimingMoreThanTheFileOpensWithWhatIsThere) {
    Bytes file = test::riffFile("WAVE", {test::pcmFormat(1, 8000, 16), {"data", {1, 0, 2, 0, 3, 0}}});
    file = withSize(file, 40, 0xFFFFFFFFu);
    WavFile wav;
    ASSERT_TRUE(wav.openForReading(fileOf(file)));
    EXPECT_EQ(wav.dataLength(), 0xFFFFFFFFu);
    EXPECT_EQ(wav.availableDataLength(), 6u);
    std::int16_t words[4] = {};
    EXPECT_FALSE(wav.readBlock16(words, 4));
    EXPECT_STREQ(wav.errorText(), "Couldn't read samples");
    EXPECT_FALSE(wav.readBlock16(words, 0x80000000u));  // more than any file holds
    ASSERT_TRUE(wav.rewindToSamples());
    ASSERT_TRUE(wav.readBlock16(words, 3));
    EXPECT_EQ(words[2], 3);
    std::string title, value;
    EXPECT_FALSE(wav.firstTextItem(title, value));
    EXPECT_TRUE(wav.close());
    EXPECT_EQ(wav.availableDataLength(), 0u);
}

TEST_F(WavFileTest, RiffSizesThatDoNotFitAreNotWrapped) {
    // A RIFF size field of 0 (streaming writers) or 2^32 - 1 must not wrap
    // the chunk's end to before its start.
    const Bytes good = test::riffFile("WAVE", {test::pcmFormat(1, 8000, 16), {"data", {5, 0}}});
    for (std::uint32_t size : {0u, 2u, 0xFFFFFFFFu, 0xFFFFFFF8u}) {
        SCOPED_TRACE(size);
        WavFile wav;
        ASSERT_TRUE(wav.openForReading(fileOf(withSize(good, 4, size)))) << wav.errorText();
        std::int16_t word = 0;
        ASSERT_TRUE(wav.readSample16(word));
        EXPECT_EQ(word, 5);
    }
}

TEST_F(WavFileTest, AZeroSizedListEndsTheTextWalk) {
    // A LIST whose size field is below 4 reaches past the file; the walk
    // still ends.
    Bytes file = test::riffFile("WAVE", {test::pcmFormat(1, 8000, 16), {"data", {5, 0}},
                                         test::listChunk("INFO", {{"INAM", toBytes(std::string("x", 2))}})});
    file = withSize(file, 50, 0);
    WavFile wav;
    ASSERT_TRUE(wav.openForReading(fileOf(file)));
    std::string title, value;
    ASSERT_TRUE(wav.firstTextItem(title, value));
    EXPECT_EQ(value, "x");
    EXPECT_FALSE(wav.nextTextItem(title, value));
}

TEST_F(WavFileTest, FilesOfTwoGigabytesAreRefused) {
    const Bytes good = test::riffFile("WAVE", {test::pcmFormat(1, 8000, 16), {"data", {5, 0}}});
    const std::string path = fileOf(good, "sparse.wav");
    WavFile wav;
    std::filesystem::resize_file(path, (std::uintmax_t{1} << 31) - 1);  // sparse: costs no disk
    EXPECT_TRUE(wav.openForReading(path)) << wav.errorText();
    EXPECT_TRUE(wav.close());
    std::filesystem::resize_file(path, std::uintmax_t{1} << 31);
    EXPECT_FALSE(wav.openForReading(path));
    EXPECT_STREQ(wav.errorText(), "Couldn't open file");
}

TEST_F(WavFileTest, PathsThatAreNoFileFailToOpen) {
    WavFile wav;
    EXPECT_FALSE(wav.openForReading(dir.path("missing.wav")));
    EXPECT_STREQ(wav.errorText(), "Couldn't open file");
    wav.openForReading(dir.path(""));  // the folder itself
    EXPECT_FALSE(wav.isOpenForReading());
    EXPECT_FALSE(wav.openForWriting(dir.path("no/such/folder.wav")));
    EXPECT_STREQ(wav.errorText(), "Couldn't open output file");
    EXPECT_FALSE(wav.isOpenForWriting());
}

TEST_F(WavFileTest, OpeningAgainClosesWhatWasOpen) {
    const std::string out = dir.path("first.wav");
    WavFile wav;
    ASSERT_TRUE(wav.openForWriting(out));
    wav.setPcmFormat(8000, 8, 1);
    ASSERT_TRUE(wav.writeSample8(200));
    ASSERT_TRUE(wav.openForReading(out));  // the output's header is completed first
    EXPECT_FALSE(wav.isOpenForWriting());
    EXPECT_EQ(wav.dataLength(), 1u);
    std::uint8_t byte = 0;
    ASSERT_TRUE(wav.readSample8(byte));
    EXPECT_EQ(byte, 200);
}

}  // namespace
}  // namespace phonara
