// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers of the sound tests: a message recorder, a scratch folder,
// WAV fixtures written byte by byte or made by sox, and WAV reading.

#include "sound/MessageSink.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace phonara::test {

class RecordingSink : public MessageSink {
public:
    void show(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// A fresh folder under the system's temporary folder, removed with its contents.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // Names of the entries of the folder, sorted.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

struct WavLayout {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 20000;
    std::uint16_t bits = 16;
};

// A RIFF/WAVE file: "fmt " from `layout` (blockAlign and byte rate derived),
// then a "data" chunk holding `data` whose size field says `claimed` (the
// real size when negative).
void writeWavBytes(const std::string& path, const WavLayout& layout, const std::vector<std::uint8_t>& data,
                   std::int64_t claimed = -1);
// Little-endian bytes of 16-bit samples.
std::vector<std::uint8_t> bytes16(const std::vector<std::int16_t>& samples);

// Runs sox with `arguments`, in which "{}" stands for `output`.
void sox(const std::string& arguments, const std::string& output);

struct WavContent {
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::vector<std::int16_t> samples16;  // interleaved
    std::vector<std::uint8_t> samples8;   // interleaved
};
// Reads a whole 8 or 16-bit file with WavFile; fails the test when it cannot.
WavContent readWavContent(const std::string& path);

std::string slurp(const std::string& path);
// `text` as one word for /bin/sh: in single quotes, its own quotes escaped.
std::string shellQuote(const std::string& text);

}  // namespace phonara::test
