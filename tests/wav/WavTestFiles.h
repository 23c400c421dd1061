// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers for the WAV tests: a scratch folder per test, whole-file byte
// access, running sox, and building RIFF files chunk by chunk.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace phonara::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);

// Runs a shell command; returns its standard output. Fails the test when the
// command exits with an error.
std::string run(const std::string& command);

void put16(Bytes& out, std::uint16_t v);
void put32(Bytes& out, std::uint32_t v);
void putText(Bytes& out, const std::string& text);

struct Chunk {
    std::string id;  // 4 characters
    Bytes data;
};

// One chunk: header, data, and a pad byte when the data length is odd.
Bytes chunkBytes(const Chunk& chunk);
// A LIST chunk of the given form holding `chunks`.
Chunk listChunk(const std::string& form, const std::vector<Chunk>& chunks);
// A RIFF file of the given form holding `chunks`, with a correct size field.
Bytes riffFile(const std::string& form, const std::vector<Chunk>& chunks);
// The direct sub-chunks of a well-formed RIFF file (as sox writes them).
std::vector<Chunk> subChunks(const Bytes& file);
// A 16-byte PCM "fmt " chunk.
Chunk pcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);

}  // namespace phonara::test
