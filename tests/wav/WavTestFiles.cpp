// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/wav/WavTestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

namespace phonara::test {

ScratchDir::ScratchDir() {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() /
           ("phonara-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::string run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run: " << command;
        return output;
    }
    std::array<char, 256> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
    const int status = ::pclose(pipe);
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return output;
}

void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

Bytes chunkBytes(const Chunk& chunk) {
    Bytes out;
    putText(out, chunk.id);
    put32(out, static_cast<std::uint32_t>(chunk.data.size()));
    out.insert(out.end(), chunk.data.begin(), chunk.data.end());
    if (chunk.data.size() % 2 != 0) out.push_back(0);
    return out;
}

Chunk listChunk(const std::string& form, const std::vector<Chunk>& chunks) {
    Chunk list{"LIST", {}};
    putText(list.data, form);
    for (const Chunk& c : chunks) {
        const Bytes b = chunkBytes(c);
        list.data.insert(list.data.end(), b.begin(), b.end());
    }
    return list;
}

Bytes riffFile(const std::string& form, const std::vector<Chunk>& chunks) {
    Chunk riff = listChunk(form, chunks);
    riff.id = "RIFF";
    return chunkBytes(riff);
}

std::vector<Chunk> subChunks(const Bytes& file) {
    std::vector<Chunk> chunks;
    std::size_t at = 12;
    while (at + 8 <= file.size()) {
        Chunk c;
        c.id.assign(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::size_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 |
                                 static_cast<std::size_t>(file[at + 7]) << 24;
        const std::size_t begin = at + 8;
        const std::size_t end = std::min(begin + size, file.size());
        c.data.assign(file.begin() + static_cast<std::ptrdiff_t>(begin), file.begin() + static_cast<std::ptrdiff_t>(end));
        chunks.push_back(c);
        at = begin + size + size % 2;
    }
    return chunks;
}

Chunk pcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    Chunk fmt{"fmt ", {}};
    const auto align = static_cast<std::uint16_t>(channels * (bits / 8));
    put16(fmt.data, 1);
    put16(fmt.data, channels);
    put32(fmt.data, rate);
    put32(fmt.data, rate * align);
    put16(fmt.data, align);
    put16(fmt.data, bits);
    return fmt;
}

}  // namespace phonara::test
