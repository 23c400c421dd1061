#pragma once
// Sound samples held in memory (the Python module's numpy arrays), loaded
// with the rules of a WAV file of the same content, so that an array of a
// file's 16-bit samples gives exactly the sound readWav gives for that file.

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

// One channel at kWorkingRate, not peak-normalised, as readWav returns it.
//
// 16-bit and unsigned 8-bit values follow the WAV rules exactly: the frame's
// channels summed as integers and divided by their number, truncated toward
// zero (for stereo, (first + second) * 0.5 truncated), then entry / 32768,
// or (entry - 128) / 128. 32-bit integers (scaled by 2^-31) and floats are
// averaged in double precision. Other rates are resampled; a sound too short
// to leave one sample at the working rate is empty.
//
// Refused, returning nothing with a French `error`: no channel, a rate under
// 1000 Hz or beyond 32 bits, more than an hour of sound, NaN or infinite
// values.
std::optional<Signal> loadSampleArray(const SampleArray& samples, std::string& error);

}  // namespace phonara
