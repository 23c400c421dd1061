// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundTestSupport.h"

#include "wav/WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace phonara::test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "phonara-sound-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
void put16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

void writeWavBytes(const std::string& path, const WavLayout& layout, const std::vector<std::uint8_t>& data,
                   std::int64_t claimed) {
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(layout.channels * (layout.bits / 8));
    const std::uint32_t dataSize = claimed < 0 ? static_cast<std::uint32_t>(data.size())
                                               : static_cast<std::uint32_t>(claimed);
    std::string out = "RIFF";
    put32(out, static_cast<std::uint32_t>(4 + 24 + 8 + data.size() + (data.size() % 2)));
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, layout.formatTag);
    put16(out, layout.channels);
    put32(out, layout.rate);
    put32(out, layout.rate * blockAlign);
    put16(out, blockAlign);
    put16(out, layout.bits);
    out += "data";
    put32(out, dataSize);
    out.append(data.begin(), data.end());
    std::ofstream(path, std::ios::binary) << out;
}

std::vector<std::uint8_t> bytes16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    for (std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

void sox(const std::string& arguments, const std::string& output) {
    std::string command = "sox " + arguments;
    command.replace(command.find("{}"), 2, "'" + output + "'");
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

WavContent readWavContent(const std::string& path) {
    WavContent content;
    WavFile wav;
    EXPECT_TRUE(wav.openForReading(path)) << path << ": " << wav.errorText();
    content.channels = wav.channels();
    content.rate = wav.sampleRate();
    content.bits = wav.bitsPerSample();
    if (content.channels == 0 || (content.bits != 8 && content.bits != 16)) return content;
    const std::uint32_t frames = wav.availableDataLength() / (content.channels * (content.bits / 8u));
    if (frames == 0) return content;
    if (content.bits == 16) {
        content.samples16.resize(std::size_t{frames} * content.channels);
        EXPECT_TRUE(wav.readBlock16(content.samples16.data(), frames)) << wav.errorText();
    } else {
        content.samples8.resize(std::size_t{frames} * content.channels);
        EXPECT_TRUE(wav.readBlock8(content.samples8.data(), frames)) << wav.errorText();
    }
    return content;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace phonara::test
