// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SndfileDecoder.h"

#include "sound/SoundFile.h"

#include <fcntl.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace phonara {

namespace {

// Samples (frames × channels) decoded per libsndfile call: large enough for
// the codecs' own block sizes, small enough to stay in cache.
constexpr std::uint64_t kChunkSamples = 16384;
// The sample array starts at the header's frame count, but never beyond
// kFramesPerFileByte frames per byte of file: a few hundred bytes of corrupt
// header must not reserve gigabytes. Real files stay far below it (a 6 kbit/s
// Opus stream at 48 kHz holds 64 frames per byte); a file beyond it grows the
// array as it decodes.
constexpr std::uint64_t kMinReserveFrames = std::uint64_t{1} << 16;
// The MPEG audio decoder's own delay, in samples.
constexpr std::uint64_t kMpegDecoderDelay = 529;

// libsndfile's own number for "not a regular file". It also answers so when
// its last-resort MPEG probe finds no stream in a file of unknown format; the
// file was checked to be a regular one beforehand, so it means "no sound".
constexpr int kSndfileBadFile = 7;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// sf_open reports its failures through one global error slot: opening and
// reading that slot must not interleave with another thread's failure.
std::mutex openMutex;

SndfileDecoded failed(std::string reason, SndfileDecoded::Status status = SndfileDecoded::Status::Failed) {
    SndfileDecoded result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

SndfileDecoded withStatus(SndfileDecoded::Status status) {
    SndfileDecoded result;
    result.status = status;
    return result;
}

// Reads up to `size` bytes at `offset` of `path`; fewer at its end.
std::string bytesAt(const std::string& path, std::uint64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t got = ::pread(fd, bytes.data(), size, static_cast<off_t>(offset));
    ::close(fd);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

std::uint32_t bigEndian(const std::string& b, std::size_t at, std::size_t n) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// How many frames an MP3 stream may decode short of its header's count and
// still be whole. A LAME (or libavcodec) tag records the encoder's delay and
// padding, which a gapless decoder drops; without one, the count is the
// decoder's estimate, off by at most a codec frame or two and its delay: two
// frames at the file's own rate (1152 samples from 32 kHz up, 576 below).
std::uint64_t mpegTolerance(const std::string& path, std::uint32_t rate) {
    std::uint64_t start = 0;
    const std::string id3 = bytesAt(path, 0, 10);
    if (id3.size() == 10 && id3.compare(0, 3, "ID3") == 0) {
        std::uint64_t size = 0;
        for (int i = 6; i < 10; ++i) size = (size << 7) | (static_cast<unsigned char>(id3[i]) & 0x7F);
        start = 10 + size + ((static_cast<unsigned char>(id3[5]) & 0x10) ? 10 : 0);
    }
    const std::string head = bytesAt(path, start, 4096);
    for (const char* tag : {"Xing", "Info"}) {
        const std::size_t at = head.find(tag);
        if (at == std::string::npos || at > 64 || head.size() < at + 8) continue;
        const std::uint32_t flags = bigEndian(head, at + 4, 4);
        std::size_t lame = at + 8 + ((flags & 1) ? 4 : 0) + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) +
                           ((flags & 8) ? 4 : 0);
        if (head.size() < lame + 24) break;
        const std::string_view encoder(head.data() + lame, 4);
        if (encoder != "LAME" && encoder != "Lavc" && encoder != "Lavf" && encoder != "L3.9") break;
        const std::uint32_t gaps = bigEndian(head, lame + 21, 3);
        return (gaps >> 12) + (gaps & 0xFFF);
    }
    const std::uint64_t frame = rate >= 32000 ? 1152 : 576;
    return 2 * frame + kMpegDecoderDelay;
}

// libsndfile's account of a header's sample chunk that claims more bytes than
// the file holds ("data : 48000 (should be 23960)" for WAV and RF64,
// "SSND : ..." for AIFF, and the whole container, "riff : ...", for W64),
// from the log it keeps while opening: the bytes claimed and the bytes held,
// or nothing. libsndfile itself then reads what is there as the whole sound.
std::optional<std::pair<std::uint64_t, std::uint64_t>> cutSampleChunk(SNDFILE* file) {
    std::array<char, 8192> log{};
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size() - 1));
    const std::string_view text(log.data());
    for (const char* chunk : {"data : ", "SSND : ", "riff : "}) {
        for (std::size_t at = text.find(chunk); at != std::string_view::npos; at = text.find(chunk, at + 1)) {
            if (at > 0 && text[at - 1] != '\n' && text[at - 1] != ' ') continue;
            unsigned long long claimed = 0;
            long long held = 0;
            const std::string line(text.substr(at, text.find('\n', at) - at));
            if (std::sscanf(line.c_str() + 7, "%llu (should be %lld)", &claimed, &held) == 2 && held >= 0 &&
                static_cast<unsigned long long>(held) < claimed && claimed < kPlaceholderDataSize)
                return std::make_pair(std::uint64_t{claimed}, static_cast<std::uint64_t>(held));
        }
    }
    return std::nullopt;
}

// A native FLAC file served to libsndfile with its STREAMINFO frame count
// read as "unknown": libsndfile stops decoding at the count a header
// announces, so a header announcing too few would load part of the sound.
// Seen so, the decoder goes on to the file's real end.
class FlacWithoutCount {
public:
    // Nothing to serve (`announced` 0) unless `path` is a native FLAC file
    // whose STREAMINFO counts its frames.
    explicit FlacWithoutCount(const std::string& path) {
        const std::string head = bytesAt(path, 0, kCountEnd);
        if (head.size() < kCountEnd || head.compare(0, 4, "fLaC") != 0 || (head[4] & 0x7F) != 0 ||
            bigEndian(head, 5, 3) != 34)
            return;
        announced_ = (std::uint64_t{static_cast<unsigned char>(head[kCountStart]) & 0x0Fu} << 32) |
                     bigEndian(head, kCountStart + 1, 4);
        if (announced_ == 0) return;
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
            announced_ = 0;
            return;
        }
        size_ = st.st_size;
    }
    ~FlacWithoutCount() {
        if (fd_ >= 0) ::close(fd_);
    }
    FlacWithoutCount(const FlacWithoutCount&) = delete;
    FlacWithoutCount& operator=(const FlacWithoutCount&) = delete;

    std::uint64_t announced() const { return announced_; }

    SNDFILE* open(SF_INFO& info) {
        static SF_VIRTUAL_IO io = {
            [](void* self) { return static_cast<FlacWithoutCount*>(self)->size_; },
            [](sf_count_t offset, int whence, void* self) { return static_cast<FlacWithoutCount*>(self)->seek(offset, whence); },
            [](void* ptr, sf_count_t count, void* self) { return static_cast<FlacWithoutCount*>(self)->read(ptr, count); },
            [](const void*, sf_count_t, void*) { return sf_count_t{0}; },
            [](void* self) { return static_cast<FlacWithoutCount*>(self)->position_; },
        };
        return sf_open_virtual(&io, SFM_READ, &info, this);
    }

private:
    // The 36-bit count: the low nibble of byte 21, then bytes 22 to 25.
    static constexpr std::size_t kCountStart = 21;
    static constexpr std::size_t kCountEnd = 26;

    sf_count_t seek(sf_count_t offset, int whence) {
        const sf_count_t base = whence == SEEK_CUR ? position_ : whence == SEEK_END ? size_ : 0;
        if (base + offset < 0) return -1;
        position_ = base + offset;
        return position_;
    }
    sf_count_t read(void* ptr, sf_count_t count) {
        const ssize_t got = ::pread(fd_, ptr, static_cast<std::size_t>(count), static_cast<off_t>(position_));
        if (got <= 0) return 0;
        auto* bytes = static_cast<unsigned char*>(ptr);
        for (sf_count_t at = position_; at < position_ + got; ++at) {
            if (at == static_cast<sf_count_t>(kCountStart)) bytes[at - position_] &= 0xF0;
            else if (at > static_cast<sf_count_t>(kCountStart) && at < static_cast<sf_count_t>(kCountEnd))
                bytes[at - position_] = 0;
            else if (at >= static_cast<sf_count_t>(kCountEnd)) break;
        }
        position_ += got;
        return got;
    }

    int fd_ = -1;
    sf_count_t size_ = 0;
    sf_count_t position_ = 0;
    std::uint64_t announced_ = 0;
};

bool isFloatEncoding(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// A file opened by libsndfile, or why it was not (`status` other than
// Decoded, with `reason` when Refused).
struct OpenedFile {
    SndfileDecoded::Status status = SndfileDecoded::Status::NotSound;
    std::string reason;
    // Destroyed after `file`, which reads through it.
    std::unique_ptr<FlacWithoutCount> flac;
    SndfileHandle file;
    SF_INFO info{};
    std::uintmax_t fileBytes = 0;
    std::uint32_t rate = 0;
    bool known = false;           // whether the header counts its frames
    std::uint64_t announced = 0;  // the header's count when known, else 0
    bool toTheEnd = false;        // decoded past the count to the file's real end

    // The header's count when it is within what the file can hold.
    std::uint64_t plausibleFrames() const {
        return std::min<std::uint64_t>(announced, std::uint64_t{fileBytes} * kFramesPerFileByte);
    }
};

OpenedFile openSndfile(const std::string& path, std::uint32_t minRate) {
    using Status = SndfileDecoded::Status;
    OpenedFile opened;
    // A folder, a device or a pipe is no sound file, whatever libsndfile
    // would say of it (it may wait forever on a pipe).
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ::access(path.c_str(), R_OK) != 0) return opened;
    opened.fileBytes = std::filesystem::file_size(path, ec);
    if (ec) return opened;

    SF_INFO& info = opened.info;
    {
        const std::lock_guard<std::mutex> lock(openMutex);
        opened.file.reset(sf_open(path.c_str(), SFM_READ, &info));
        if (!opened.file) {
            const int error = sf_error(nullptr);
            if (error != SF_ERR_UNRECOGNISED_FORMAT && error != SF_ERR_SYSTEM && error != kSndfileBadFile) {
                opened.status = Status::Refused;
                opened.reason = sf_strerror(nullptr);
            }
            return opened;
        }
    }
    // A format told by the file's name alone (raw mu-law for ".au" and
    // ".snd", VOX, GSM) is no sound: a file is one by its content.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
        opened.file.reset();
        return opened;
    }
    // Headers no recording has: they would load as a few samples or none.
    if (info.samplerate < 0 || static_cast<std::uint32_t>(info.samplerate) > kMaxSoundRate) {
        opened.status = Status::Failed;
        opened.reason = "Sample rate out of range: " + std::to_string(static_cast<std::uint32_t>(info.samplerate)) + " Hz";
        return opened;
    }
    if (info.channels < 1 || static_cast<std::uint32_t>(info.samplerate) < minRate) {
        opened.status = Status::Unusable;
        return opened;
    }
    if (static_cast<std::uint32_t>(info.channels) > kMaxSoundChannels) {
        opened.status = Status::Failed;
        opened.reason = "Too many channels: " + std::to_string(info.channels);
        return opened;
    }
    if (const auto cut = cutSampleChunk(opened.file.get())) {
        opened.status = Status::Failed;
        opened.reason = "File truncated: " + std::to_string(cut->second) + " of " + std::to_string(cut->first) +
                        " bytes";
        return opened;
    }
    opened.status = Status::Decoded;
    opened.rate = static_cast<std::uint32_t>(info.samplerate);
    opened.known = info.frames >= 0 && info.frames < SF_COUNT_MAX;
    opened.announced = static_cast<std::uint64_t>(opened.known ? info.frames : 0);
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC && opened.known) {
        auto flac = std::make_unique<FlacWithoutCount>(path);
        if (flac->announced() == opened.announced) {
            SF_INFO counted{};
            SndfileHandle reopened;
            {
                const std::lock_guard<std::mutex> lock(openMutex);
                reopened.reset(flac->open(counted));
            }
            if (reopened && counted.samplerate == info.samplerate && counted.channels == info.channels) {
                opened.file = std::move(reopened);
                opened.flac = std::move(flac);
                opened.toTheEnd = true;
            }
        }
    }
    return opened;
}

}  // namespace

std::optional<SndfileHeader> readSndfileHeader(const std::string& path, std::uint32_t minRate) {
    const OpenedFile opened = openSndfile(path, minRate);
    if (opened.status != SndfileDecoded::Status::Decoded || !opened.known) return std::nullopt;
    return SndfileHeader{opened.plausibleFrames(), opened.rate};
}

SndfileDecoded decodeWithSndfile(const std::string& path, std::uint32_t minRate, std::uint64_t maxSeconds,
                                 const SndfileAdmission& admit) {
    using Status = SndfileDecoded::Status;

    OpenedFile opened = openSndfile(path, minRate);
    if (opened.status == Status::Refused || opened.status == Status::Failed)
        return failed(std::move(opened.reason), opened.status);
    if (opened.status != Status::Decoded) return withStatus(opened.status);
    // The source a FLAC file is read through outlives the handle reading it.
    const std::unique_ptr<FlacWithoutCount> flacSource = std::move(opened.flac);
    const SndfileHandle file = std::move(opened.file);
    const SF_INFO& info = opened.info;
    const std::uintmax_t fileBytes = opened.fileBytes;
    const std::uint32_t rate = opened.rate;
    const bool known = opened.known;
    const std::uint64_t announced = opened.announced;

    const auto channels = static_cast<std::uint64_t>(info.channels);
    // A Signal counts its samples in 32 bits.
    const std::uint64_t limit = std::min<std::uint64_t>(maxSeconds * rate, std::numeric_limits<std::uint32_t>::max());
    if (known && announced > limit) return failed("Sound too long");
    if (known && admit)
        if (std::string refusal = admit(SndfileHeader{opened.plausibleFrames(), rate}); !refusal.empty())
            return failed(std::move(refusal));
    // Without a frame count in the header (or past it, to the real end),
    // decode one frame past the limit to tell a sound of exactly the limit
    // from a longer one.
    const std::uint64_t wanted = known && !opened.toTheEnd ? announced : limit + 1;

    const bool checkFinite = isFloatEncoding(info.format);
    const std::uint64_t chunkFrames = std::max<std::uint64_t>(1, kChunkSamples / channels);
    std::vector<double> interleaved(channels > 1 ? chunkFrames * channels : 0);
    Signal::Samples samples;
    try {
        samples.reserve(std::min(wanted, std::max(kMinReserveFrames, fileBytes * kFramesPerFileByte)));
        std::uint64_t done = 0;
        while (done < wanted) {
            const std::uint64_t n = std::min(chunkFrames, wanted - done);
            if (done + n > samples.capacity())
                samples.reserve(std::min(wanted, std::max(done + n, 2 * samples.capacity())));
            samples.resize(done + n);
            double* out = samples.data() + done;
            sf_count_t got = 0;
            if (channels == 1) {
                got = sf_readf_double(file.get(), out, static_cast<sf_count_t>(n));
            } else {
                got = sf_readf_double(file.get(), interleaved.data(), static_cast<sf_count_t>(n));
                const double* frame = interleaved.data();
                const double scale = 1.0 / static_cast<double>(channels);
                for (sf_count_t f = 0; f < got; ++f, frame += channels) {
                    double sum = 0.0;
                    for (std::uint64_t c = 0; c < channels; ++c) sum += frame[c];
                    out[f] = sum * scale;
                }
            }
            if (got <= 0) break;
            if (checkFinite && !std::all_of(out, out + got, [](double x) { return std::isfinite(x); }))
                return failed("Samples not finite (NaN or infinity)");
            done += static_cast<std::uint64_t>(got);
        }
        samples.resize(done);
        if (done > limit) return failed("Sound too long");
        // An MP3 header's count may include what its encoder added, which
        // the decoder drops: a stream that ends within that of the count is
        // whole.
        const bool mpegPadding = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG && done < announced &&
                                 announced - done <= mpegTolerance(path, rate);
        if ((done < announced && !mpegPadding) || (!known && done == 0)) {
            // A decoder that stopped on an error says which; one that merely
            // ran out of data does not.
            if (sf_error(file.get()) != SF_ERR_NO_ERROR) return failed(sf_strerror(file.get()));
            if (!known) return failed("No frame could be decoded");
            return failed("File truncated: " + std::to_string(done) + " of " + std::to_string(announced) +
                          " frames decoded");
        }
    } catch (const std::bad_alloc&) {
        return failed("Not enough memory");
    }

    SndfileDecoded result;
    result.status = Status::Decoded;
    result.signal = Signal(std::move(samples), rate);
    return result;
}

}  // namespace phonara
