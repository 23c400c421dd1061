// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav/ChunkReader.h"

#include <cstring>

namespace phonara {

namespace {

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

bool hasForm(const char* id) { return std::memcmp(id, "RIFF", 4) == 0 || std::memcmp(id, "LIST", 4) == 0; }

}  // namespace

ChunkReader::ChunkReader(const std::string& path) {
    in_.open(path, std::ios::in | std::ios::binary);
    if (!in_.is_open()) return;
    in_.seekg(0, std::ios::end);
    const std::streamoff size = in_.tellg();
    if (!in_ || size < 0 || static_cast<std::uint64_t>(size) >= kMaxFileSize) {
        in_.close();
        return;
    }
    fileSize_ = static_cast<std::uint64_t>(size);
    if (!restart()) in_.close();
}

std::uint64_t ChunkReader::position() {
    const std::streamoff pos = in_.tellg();
    return pos < 0 ? fileSize_ : static_cast<std::uint64_t>(pos);
}

bool ChunkReader::seek(std::uint64_t position) {
    // Every position at or past the end of the file reads as end of file, so
    // a size field pointing far beyond it lands there instead.
    if (position > fileSize_) position = fileSize_;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(position), std::ios::beg);
    if (!in_) {
        in_.clear();
        return false;
    }
    return true;
}

std::size_t ChunkReader::read(void* buffer, std::size_t count) {
    if (count == 0) return 0;
    in_.read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    const auto got = static_cast<std::size_t>(in_.gcount());
    if (!in_) in_.clear();  // a short read leaves the stream at the end, still usable
    return got;
}

bool ChunkReader::readHeader(ChunkEntry& entry) {
    unsigned char raw[8];
    if (read(raw, 8) != 8) return false;
    std::memcpy(entry.id, raw, 4);
    entry.id[4] = '\0';
    entry.size = le32(raw + 4);
    entry.form[0] = '\0';
    if (hasForm(entry.id)) {
        if (read(entry.form, 4) != 4) return false;
        entry.form[4] = '\0';
        entry.size -= 4;  // modulo 2^32, as the field is
    }
    entry.dataStart = position();
    entry.end = entry.dataStart + entry.size;
    if (entry.end % 2 != 0) ++entry.end;
    return true;
}

bool ChunkReader::restart() {
    stack_.clear();
    if (!in_.is_open() || !seek(0)) return false;
    ChunkEntry riff;
    if (!readHeader(riff) || std::strcmp(riff.id, "RIFF") != 0) return false;
    stack_.push_back(riff);
    return true;
}

bool ChunkReader::enter(const char* id) {
    if (stack_.empty()) return false;
    const ChunkEntry outer = stack_.back();
    if (id != nullptr && !seek(outer.dataStart)) return false;
    for (;;) {
        if (atEnd() || position() >= outer.end) {
            seek(outer.dataStart);
            return false;
        }
        ChunkEntry entry;
        if (!readHeader(entry)) {
            seek(outer.dataStart);
            return false;
        }
        if (id == nullptr || std::memcmp(entry.id, id, 4) == 0) {
            stack_.push_back(entry);
            return true;
        }
        // entry.end lies at least 8 bytes past the position the header was
        // read from, so the search always moves forward.
        if (!seek(entry.end)) return false;
    }
}

bool ChunkReader::leave() {
    if (stack_.size() <= 1) return false;
    const std::uint64_t end = stack_.back().end;
    stack_.pop_back();
    return seek(end);
}

const char* ChunkReader::currentId() const { return stack_.empty() ? nullptr : stack_.back().id; }

const char* ChunkReader::currentForm() const {
    if (stack_.empty() || stack_.back().form[0] == '\0') return nullptr;
    return stack_.back().form;
}

std::uint32_t ChunkReader::currentSize() const { return stack_.empty() ? 0 : stack_.back().size; }

}  // namespace phonara
