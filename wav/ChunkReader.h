// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A navigator over the nested chunks of a RIFF file, used only by WavFile.
//
// The reader keeps a stack of the chunks it has entered, innermost last; the
// outer "RIFF" chunk is always the bottom entry of a non-empty stack. A chunk
// header is a 4-character id and a 32-bit little-endian size; "RIFF" and
// "LIST" chunks add a 4-character form type, counted in the size. A chunk's
// data takes `size` bytes after its header, plus one pad byte when `size` is
// odd.
//
// Files of 2 GB (2^31 bytes) or more are refused when the reader is made.
// Positions are kept in 64 bits, so a size field that points past the end of
// the file (or past 2^32) never wraps to an earlier position: every step of a
// chunk walk moves forward or stops, and nothing is read past the file's end.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace phonara {

struct ChunkEntry {
    char id[5] = {};
    // The size field; for "RIFF" and "LIST" the size field minus 4 (modulo 2^32).
    std::uint32_t size = 0;
    // The form type of "RIFF" and "LIST" chunks, otherwise empty.
    char form[5] = {};
    // File position just after the header (after the form type, if any).
    std::uint64_t dataStart = 0;
    // dataStart + size, rounded up to an even position.
    std::uint64_t end = 0;
};

class ChunkReader {
public:
    // Files this large or larger are not opened.
    static constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 31;

    // Opens `path` for reading raw bytes and performs restart(). When either
    // fails the reader is not open.
    explicit ChunkReader(const std::string& path);

    bool isOpen() const { return in_.is_open(); }

    // Empties the stack and reads the header at offset 0; succeeds when it is
    // a whole "RIFF" header, which then is the only entry, the file being
    // positioned at its dataStart.
    bool restart();

    // Opens a sub-chunk of the innermost chunk and pushes it, the file then
    // being positioned at its dataStart. With an id, searches from the first
    // sub-chunk for that exact id; with nullptr, takes the sub-chunk at the
    // current position (so repeated calls walk the sub-chunks in order). On
    // failure the file is positioned at the innermost chunk's dataStart.
    bool enter(const char* id = nullptr);

    // Moves to the end of the innermost chunk and pops it. The RIFF chunk is
    // never left: fails when the stack holds one entry or none.
    bool leave();

    // The innermost entry's id, form and size: nullptr, nullptr and 0 when the
    // stack is empty; currentForm() is also nullptr for an empty form.
    const char* currentId() const;
    const char* currentForm() const;
    std::uint32_t currentSize() const;
    // The innermost entry; the stack must not be empty.
    const ChunkEntry& current() const { return stack_.back(); }
    std::size_t depth() const { return stack_.size(); }

    // Raw access for the sample and text readers.
    std::uint64_t fileSize() const { return fileSize_; }
    std::uint64_t position();
    bool seek(std::uint64_t position);
    // Reads up to `count` bytes and returns how many were read (fewer only at
    // the end of the file). The stream stays usable afterwards.
    std::size_t read(void* buffer, std::size_t count);
    bool atEnd() { return position() >= fileSize_; }

private:
    // Reads a header at the current position; false when the file ends
    // before the header does.
    bool readHeader(ChunkEntry& entry);

    std::ifstream in_;
    std::uint64_t fileSize_ = 0;
    std::vector<ChunkEntry> stack_;
};

}  // namespace phonara
