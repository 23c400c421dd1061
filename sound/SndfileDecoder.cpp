// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SndfileDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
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
// Two MPEG audio frames of 1152 samples and the decoder's delay of 529.
constexpr std::uint64_t kMpegPaddingFrames = 2 * 1152 + 529;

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

bool isFloatEncoding(int format) {
    const int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// A file opened by libsndfile, or why it was not (`status` other than
// Decoded, with `reason` when Refused).
struct OpenedFile {
    SndfileDecoded::Status status = SndfileDecoded::Status::NotSound;
    std::string reason;
    SndfileHandle file;
    SF_INFO info{};
    std::uintmax_t fileBytes = 0;
    std::uint32_t rate = 0;
    bool known = false;           // whether the header counts its frames
    std::uint64_t announced = 0;  // the header's count when known, else 0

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
    if (info.channels < 1 || info.samplerate < 0 || static_cast<std::uint32_t>(info.samplerate) < minRate) {
        opened.status = Status::Unusable;
        return opened;
    }
    opened.status = Status::Decoded;
    opened.rate = static_cast<std::uint32_t>(info.samplerate);
    opened.known = info.frames >= 0 && info.frames < SF_COUNT_MAX;
    opened.announced = static_cast<std::uint64_t>(opened.known ? info.frames : 0);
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
    if (opened.status == Status::Refused) return failed(std::move(opened.reason), Status::Refused);
    if (opened.status != Status::Decoded) return withStatus(opened.status);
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
    // Without a frame count in the header, decode one frame past the limit
    // to tell a sound of exactly the limit from a longer one.
    const std::uint64_t wanted = known ? announced : limit + 1;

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
        // An MP3 header's count includes the padding its encoder put at the
        // end, which the decoder drops: a stream that ends at most two MPEG
        // frames and the decoder's delay short of it is whole (44.1 kHz files
        // from lame fall short by a few hundred frames).
        const bool mpegPadding = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG &&
                                 done < announced && announced - done <= kMpegPaddingFrames;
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
