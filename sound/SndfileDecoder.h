// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Decodes a sound file through libsndfile (WAV of every sample encoding,
// RF64, W64, AIFF/AIFC, CAF, FLAC, Ogg Vorbis and Opus, MP3 and the other
// containers the installed libsndfile knows) into one channel at the file's
// own rate. Used by the sound loader for every file our own WAV reader does
// not take; it knows nothing of the documents or of their messages.
//
// Memory: the sample array grows only with frames really decoded (its first
// size is the header's frame count, bounded by what the file's size can
// plausibly hold), so a header that lies costs nothing. No call keeps state;
// several may run on different threads at once.

#include "dsp/Signal.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace phonara {

struct SndfileDecoded {
    enum class Status {
        Decoded,    // `signal` holds every frame, channels averaged
        NotSound,   // missing, unreadable, or no format libsndfile recognises
        Unusable,   // recognised, but without channels or below `minRate`
        Refused,    // recognised, but libsndfile cannot use its header: `reason`
        Failed,     // opened, but its samples cannot be decoded: `reason`
    };
    Status status = Status::NotSound;
    Signal signal;       // at the file's rate; samples in about -1..+1
    std::string reason;  // English, from libsndfile or ours; empty unless Refused or Failed
};

// What a header announces: the rate, and the frame count bounded by what the
// file's size can plausibly hold (kFramesPerFileByte frames per byte), so
// that a few hundred bytes of corrupt header cannot announce hours.
struct SndfileHeader {
    std::uint64_t frames = 0;  // frames of all channels together (one per instant)
    std::uint32_t rate = 0;    // Hz, at least the caller's `minRate`
};
constexpr std::uint64_t kFramesPerFileByte = 256;

// The header of `path`, read without decoding anything. Nothing when
// decodeWithSndfile would not start decoding it (missing, not sound,
// unusable or refused), or when its header does not count its frames.
std::optional<SndfileHeader> readSndfileHeader(const std::string& path, std::uint32_t minRate);

// Asked once the header is read and found within `maxSeconds`, before anything
// is decoded (only when the header counts its frames): a non-empty answer
// refuses the file (Failed, with that answer as the reason).
using SndfileAdmission = std::function<std::string(const SndfileHeader&)>;

// Reads all of `path`. A file whose header announces more than `maxSeconds`
// of sound (or whose decoding goes past it), a frame count beyond 2^32 - 1,
// a file that decodes fewer frames than its header announces (truncated or
// corrupt FLAC, MP3...) and samples that are not finite numbers (NaN or
// infinity in a float file) all give Failed, never a partial sound.
SndfileDecoded decodeWithSndfile(const std::string& path, std::uint32_t minRate, std::uint64_t maxSeconds,
                                 const SndfileAdmission& admit = {});

}  // namespace phonara
