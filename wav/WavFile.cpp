// SPDX-License-Identifier: GPL-3.0-or-later
#include "wav/WavFile.h"

#include "wav/ChunkReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

namespace phonara {

namespace {

constexpr const char* kOpenFailed = "Couldn't open file";
constexpr const char* kNoFmt = "Couldn't find RIFF, WAVE, or fmt";
constexpr const char* kBadFmt = "Error reading format chunk";
constexpr const char* kNoData = "Couldn't find data chunk";
constexpr const char* kNoOutput = "Couldn't open output file";
constexpr const char* kHeaderWrite = "Error writing header";
constexpr const char* kNoDataOnReset = "Couldn't find data chunk on reset";
constexpr const char* kSizeMismatch = "Sample size mismatch";
constexpr const char* kReadFailed = "Couldn't read samples";
constexpr const char* kWriteFailed = "Couldn't write samples";
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr const char* kRealSize = "Floats can be written only as 8 or 16-bit samples";
constexpr const char* kCopyToClosed = "Copy to an unopened file";
constexpr const char* kCopyFromClosed = "Copy from an unopened file";
constexpr const char* kCopyReset = "Couldn't reset input file to start";
constexpr const char* kCopyRead = "Error reading samples from input file";
constexpr const char* kCopyWrite = "Error writing samples to output file";

constexpr std::uint32_t kHeaderSize = 44;
// An output file stays below 2^31 bytes, as input files must: the RIFF size
// (data length + 36) then never wraps either.
constexpr std::uint64_t kMaxOutputData = (std::uint64_t{1} << 31) - 1 - kHeaderSize;
constexpr std::size_t kCopyBlock = 4096;

struct TextItem {
    const char* id;
    const char* title;
};

constexpr std::array<TextItem, 24> kTextItems{{
    {"DISP", "Display name"},    {"IARL", "Archival location"}, {"IART", "Artist"},
    {"ICMS", "Commissioned"},    {"ICMT", "Comments"},          {"ICOP", "Copyright"},
    {"ICRD", "Creation date"},   {"ICRP", "Cropped"},           {"IDIM", "Dimensions"},
    {"IDPI", "Dots Per Inch"},   {"IENG", "Engineer"},          {"IGNR", "Genre"},
    {"IKEY", "Keywords"},        {"ILGT", "Lightness"},         {"IMED", "Medium"},
    {"INAM", "Name"},            {"IPLT", "Palette Setting"},   {"IPRD", "Product"},
    {"ISBJ", "Subject"},         {"ISFT", "Software"},          {"ISHP", "Sharpness"},
    {"ISRC", "Source"},          {"ISRF", "Source Form"},       {"ITCH", "Technician"},
}};

std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

[[maybe_unused]] void swapWords(std::int16_t* words, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto w = static_cast<std::uint16_t>(words[i]);
        words[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(w << 8 | w >> 8));
    }
}

bool isListInfo(const ChunkReader& reader) {
    return reader.depth() > 0 && std::strcmp(reader.current().id, "LIST") == 0 &&
           std::strcmp(reader.current().form, "INFO") == 0;
}

}  // namespace

WavFile::WavFile() = default;

WavFile::~WavFile() { close(); }

bool WavFile::fail(const char* message) {
    errorText_ = message;
    return false;
}

bool WavFile::isOpenForReading() const { return reader_ != nullptr; }

bool WavFile::isOpenForWriting() const { return output_ != nullptr; }

bool WavFile::openForReading(const std::string& path) {
    close();
    reader_ = std::make_unique<ChunkReader>(path);
    if (!reader_->isOpen()) {
        reader_.reset();
        return fail(kOpenFailed);
    }
    const char* form = reader_->currentForm();
    if (std::strcmp(reader_->currentId(), "RIFF") != 0 || form == nullptr ||
        std::strcmp(form, "WAVE") != 0 || !reader_->enter("fmt ")) {
        reader_.reset();
        return fail(kNoFmt);
    }
    // Only the first 16 bytes are used, but the whole chunk must be there. A
    // chunk shorter than 16 bytes leaves fields undefined and is refused.
    const std::uint32_t fmtSize = reader_->currentSize();
    unsigned char fmt[16];
    const std::uint64_t remaining = reader_->fileSize() - reader_->position();
    if (fmtSize < sizeof fmt || fmtSize > remaining || reader_->read(fmt, sizeof fmt) != sizeof fmt) {
        reader_.reset();
        return fail(kBadFmt);
    }
    formatTag_ = le16(fmt);
    // An extensible header names the real sample format in the first two
    // bytes of its subformat GUID, 24 bytes after the common fields.
    sampleFormat_ = formatTag_;
    unsigned char extension[24];
    if (formatTag_ == kFormatExtensible && fmtSize >= sizeof fmt + sizeof extension &&
        reader_->read(extension, sizeof extension) == sizeof extension)
        sampleFormat_ = le16(extension + 8);
    reader_->leave();
    channels_ = le16(fmt + 2);
    sampleRate_ = le32(fmt + 4);
    bytesPerSecond_ = le32(fmt + 8);
    blockAlign_ = le16(fmt + 12);
    bitsPerSample_ = le16(fmt + 14);

    if (!reader_->enter("data")) {
        reader_.reset();
        return fail(kNoData);
    }
    dataLength_ = reader_->currentSize();
    available_ = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(dataLength_, reader_->fileSize() - reader_->current().dataStart));
    return true;
}

std::uint32_t WavFile::availableDataLength() const { return reader_ ? available_ : 0; }

bool WavFile::openForWriting(const std::string& path) {
    close();
    auto out = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out->is_open()) return fail(kNoOutput);
    output_ = std::move(out);
    dataLength_ = 0;
    return writeHeader(*output_);
}

bool WavFile::writeHeader(std::ostream& out) {
    out.seekp(0);
    if (!out) return false;
    unsigned char header[kHeaderSize];
    auto put16 = [&header](std::size_t at, std::uint16_t v) {
        header[at] = static_cast<unsigned char>(v);
        header[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    auto put32 = [&header](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    std::memcpy(header, "RIFF", 4);
    put32(4, dataLength_ + 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, formatTag_);
    put16(22, channels_);
    put32(24, sampleRate_);
    put32(28, bytesPerSecond_);
    put16(32, blockAlign_);
    put16(34, bitsPerSample_);
    std::memcpy(header + 36, "data", 4);
    put32(40, dataLength_);
    out.write(reinterpret_cast<const char*>(header), kHeaderSize);
    if (!out) return fail(kHeaderWrite);
    if (&out == output_.get()) changed_ = false;
    return true;
}

bool WavFile::close() {
    if (reader_) {
        reader_.reset();
        available_ = 0;
        return true;
    }
    if (!output_) return true;
    bool ok = true;
    if (changed_) {
        const auto position = output_->tellp();
        ok = writeHeader(*output_);
        if (ok && position >= 0) output_->seekp(position);
        if (!ok) fail(kHeaderWrite);
    }
    // Sample bytes still buffered reach the disk only now: a failure here
    // means the file is incomplete, which must not pass for success.
    output_->close();
    if (output_->fail() && ok) ok = fail(kWriteFailed);
    output_.reset();
    return ok;
}

void WavFile::setPcmFormat(std::uint32_t sampleRate, std::int16_t bitsPerSample, std::int16_t channels) {
    formatTag_ = 1;
    sampleFormat_ = 1;
    channels_ = static_cast<std::uint16_t>(channels);
    bitsPerSample_ = static_cast<std::uint16_t>(bitsPerSample);
    sampleRate_ = sampleRate;
    blockAlign_ = static_cast<std::uint16_t>(channels * (bitsPerSample / 8));
    bytesPerSecond_ = sampleRate * blockAlign_;
    dataLength_ = 0;
    changed_ = true;
}

bool WavFile::rewindToSamples() {
    if (reader_) {
        if (!reader_->restart() || !reader_->enter("data")) return fail(kNoDataOnReset);
        return true;
    }
    if (output_) {
        output_->seekp(kHeaderSize);
        return static_cast<bool>(*output_);
    }
    return false;
}

bool WavFile::readBytes(void* buffer, std::uint32_t count) {
    if (!reader_) return fail(kReadFailed);
    if (reader_->read(buffer, count) != count) return fail(kReadFailed);
    return true;
}

bool WavFile::writeBytes(const void* buffer, std::uint32_t count) {
    if (!output_) return fail(kWriteFailed);
    if (std::uint64_t{dataLength_} + count > kMaxOutputData) return fail(kWriteFailed);
    output_->write(static_cast<const char*>(buffer), static_cast<std::streamsize>(count));
    if (!*output_) return fail(kWriteFailed);
    dataLength_ += count;
    changed_ = true;
    return true;
}

bool WavFile::readSample8(std::uint8_t& value) {
    if (bitsPerSample_ != 8) return fail(kSizeMismatch);
    return readBytes(&value, 1);
}

bool WavFile::readSample16(std::int16_t& value) {
    if (bitsPerSample_ != 16) return fail(kSizeMismatch);
    unsigned char raw[2];
    if (!readBytes(raw, 2)) return false;
    value = static_cast<std::int16_t>(le16(raw));
    return true;
}

bool WavFile::readBlock8(std::uint8_t* buffer, std::uint32_t frames) {
    if (bitsPerSample_ != 8) return fail(kSizeMismatch);
    const std::uint64_t count = std::uint64_t{frames} * channels_;
    if (count > ChunkReader::kMaxFileSize) return fail(kReadFailed);  // more than any file holds
    return readBytes(buffer, static_cast<std::uint32_t>(count));
}

bool WavFile::readBlock16(std::int16_t* buffer, std::uint32_t frames) {
    if (bitsPerSample_ != 16) return fail(kSizeMismatch);
    const std::uint64_t count = std::uint64_t{frames} * channels_ * 2;
    if (count > ChunkReader::kMaxFileSize) return fail(kReadFailed);
    if (!readBytes(buffer, static_cast<std::uint32_t>(count))) return false;
    if constexpr (std::endian::native == std::endian::big) swapWords(buffer, count / 2);
    return true;
}

bool WavFile::writeSample8(int value) {
    if (bitsPerSample_ != 8) return fail(kSizeMismatch);
    const auto byte = static_cast<unsigned char>(value & 0xFF);
    return writeBytes(&byte, 1);
}

bool WavFile::writeSample16(std::int16_t value) {
    if (bitsPerSample_ != 16) return fail(kSizeMismatch);
    const auto bits = static_cast<std::uint16_t>(value);
    const unsigned char raw[2] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8)};
    return writeBytes(raw, 2);
}

bool WavFile::writeBlock8(const std::uint8_t* buffer, std::uint32_t frames) {
    if (bitsPerSample_ != 8) return fail(kSizeMismatch);
    const std::uint64_t count = std::uint64_t{frames} * channels_;
    if (count > kMaxOutputData) return fail(kWriteFailed);
    return writeBytes(buffer, static_cast<std::uint32_t>(count));
}

bool WavFile::writeBlock16(const std::int16_t* buffer, std::uint32_t frames) {
    if (bitsPerSample_ != 16) return fail(kSizeMismatch);
    const std::uint64_t count = std::uint64_t{frames} * channels_ * 2;
    if (count > kMaxOutputData) return fail(kWriteFailed);
    if constexpr (std::endian::native == std::endian::big) {
        std::vector<std::int16_t> swapped(buffer, buffer + count / 2);
        swapWords(swapped.data(), swapped.size());
        return writeBytes(swapped.data(), static_cast<std::uint32_t>(count));
    }
    return writeBytes(buffer, static_cast<std::uint32_t>(count));
}

bool WavFile::readSampleReal(double& value) {
    if (bitsPerSample_ == 8) {
        std::uint8_t b = 0;
        if (!readSample8(b)) return false;
        value = b / 127.0 - 1.0;
        return true;
    }
    if (bitsPerSample_ == 16) {
        std::int16_t s = 0;
        if (!readSample16(s)) return false;
        value = s / 32767.0;
        return true;
    }
    return fail(kRealSize);
}

bool WavFile::writeSampleReal(double value) {
    // Values outside [-1, 1] saturate at the sample's range and NaN writes
    // silence: converting an out-of-range double to an integer is undefined.
    if (bitsPerSample_ == 8) {
        const double scaled = (value + 1.0) * 127.0;
        const double clamped = std::isnan(scaled) ? 127.0 : std::clamp(scaled, 0.0, 255.0);
        return writeSample8(static_cast<int>(clamped));
    }
    if (bitsPerSample_ == 16) {
        const double scaled = value * 32767.0;
        const double clamped = std::isnan(scaled) ? 0.0 : std::clamp(scaled, -32768.0, 32767.0);
        return writeSample16(static_cast<std::int16_t>(clamped));
    }
    return fail(kRealSize);
}

bool WavFile::readSampleFloat(float& value) {
    double real = 0.0;
    if (!readSampleReal(real)) return false;
    value = static_cast<float>(real);
    return true;
}

bool WavFile::writeSampleFloat(float value) { return writeSampleReal(value); }

bool WavFile::appendSamplesOf(WavFile& source) {
    if (!output_) return fail(kCopyToClosed);
    if (!source.reader_) return fail(kCopyFromClosed);
    if (!source.rewindToSamples()) return fail(kCopyReset);
    std::vector<char> buffer(kCopyBlock);
    std::uint32_t left = source.dataLength_;
    while (left > 0) {
        const auto block = static_cast<std::uint32_t>(std::min<std::size_t>(left, kCopyBlock));
        if (source.reader_->read(buffer.data(), block) != block) return fail(kCopyRead);
        if (std::uint64_t{dataLength_} + block > kMaxOutputData) return fail(kCopyWrite);
        output_->write(buffer.data(), block);
        if (!*output_) return fail(kCopyWrite);
        dataLength_ += block;
        changed_ = true;
        left -= block;
    }
    return true;
}

bool WavFile::firstTextItem(std::string& title, std::string& value) {
    if (!reader_) return false;
    if (!reader_->restart()) return false;
    return nextTextItem(title, value);
}

bool WavFile::nextTextItem(std::string& title, std::string& value) {
    if (!reader_ || reader_->depth() == 0) return false;
    // Each pass consumes one chunk (every entered chunk is left at its end,
    // which lies past its header), so the walk ends with the file.
    for (;;) {
        if (isListInfo(*reader_)) {
            if (!reader_->enter()) {
                reader_->leave();
                continue;
            }
            if (readTextItem(title, value)) return true;
            continue;
        }
        reader_->enter();
        if (std::strcmp(reader_->current().id, "DISP") == 0) return readTextItem(title, value);
        if (isListInfo(*reader_)) continue;
        if (!reader_->leave()) return false;
    }
}

bool WavFile::readTextItem(std::string& title, std::string& value) {
    const ChunkEntry& chunk = reader_->current();
    const auto item = std::find_if(kTextItems.begin(), kTextItems.end(),
                                   [&chunk](const TextItem& t) { return std::strcmp(t.id, chunk.id) == 0; });
    const bool known = item != kTextItems.end();
    if (known) {
        title = item->title;
        std::uint64_t from = chunk.dataStart;
        if (std::strcmp(chunk.id, "DISP") == 0) from += 4;  // the display type
        // The text ends at its first zero byte, or at the end of its chunk
        // when the writer left the terminator out: never in the next chunk.
        const std::uint64_t to = std::min<std::uint64_t>(chunk.dataStart + chunk.size, reader_->fileSize());
        value.clear();
        if (from < to && reader_->seek(from)) {
            value.resize(static_cast<std::size_t>(to - from));
            value.resize(reader_->read(value.data(), value.size()));
            const auto zero = value.find('\0');
            if (zero != std::string::npos) value.resize(zero);
        }
    }
    reader_->leave();
    return known;
}

bool WavFile::formatEquals(const WavFile& other) const {
    return formatTag_ == other.formatTag_ && channels_ == other.channels_ && sampleRate_ == other.sampleRate_ &&
           bytesPerSecond_ == other.bytesPerSecond_ && blockAlign_ == other.blockAlign_ &&
           bitsPerSample_ == other.bitsPerSample_;
}

void WavFile::takeFormatOf(const WavFile& other) {
    formatTag_ = other.formatTag_;
    sampleFormat_ = other.sampleFormat_;
    channels_ = other.channels_;
    sampleRate_ = other.sampleRate_;
    bytesPerSecond_ = other.bytesPerSecond_;
    blockAlign_ = other.blockAlign_;
    bitsPerSample_ = other.bitsPerSample_;
}

}  // namespace phonara
