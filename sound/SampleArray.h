// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sound samples held in memory (the Python module's numpy arrays), loaded
// with the rules of a sound file of the same content, so that an array of a
// file's samples gives exactly the sound loadSound gives for that file.

#include "dsp/Signal.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace phonara {

enum class SampleFormat { UInt8, Int16, Int32, Float32, Float64 };

struct SampleArray {
    const void* data = nullptr;  // frames x channels values, frame after frame, native byte order
    SampleFormat format = SampleFormat::Float64;
    std::size_t frames = 0;
    std::size_t channels = 1;
    std::uint64_t rate = 0;  // Hz
};

// One channel at kWorkingRate, peak 0.9999, as loadSound returns a file.
//
// 16-bit and unsigned 8-bit values follow our WAV reader exactly: the frame's
// channels summed as integers and divided by their number, truncated toward
// zero (for stereo, (first + second) * 0.5 truncated), then entry / 32768,
// or (entry - 128) / 128. 32-bit integers (scaled by 2^-31) and floats are
// averaged as libsndfile's files are: their sum times 1 / channels. Other
// rates are converted by toWorkingRate.
//
// Refused, returning nothing with a French `error`: no channel, a rate under
// kMinSoundRate or beyond 32 bits, more than kMaxSoundSeconds of sound (what
// a WAV result can hold) (see shapeRefusal), NaN or infinite values.
std::optional<Signal> loadSampleArray(const SampleArray& samples, std::string& error);

// Why an array of this shape and rate cannot be loaded, whatever its values
// (its data is not read): no channel, a rate out of range, or too long; else
// nothing. Lets a caller refuse before copying or converting the array.
std::optional<std::string> shapeRefusal(const SampleArray& samples);

}  // namespace phonara
