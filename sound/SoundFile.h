#pragma once
// Reading a WAV file into a sound and writing a sound as a WAV file: the rules
// shared by the sound documents and the batch simulator.

#include "dsp/Signal.h"
#include "sound/MessageSink.h"

#include <cstdint>
#include <optional>
#include <string>

namespace phonara {

// Reads `path` into one channel at kWorkingRate (not peak-normalised): 16-bit
// entries / 32768, 8-bit (entry - 128) / 128, stereo frames mixed as
// (first + second) * 0.5 truncated, more channels averaged; resampled when
// the file's rate differs. Reports failures to `messages` and returns nothing.
std::optional<Signal> readWav(const std::string& path, MessageSink& messages);

// Writes `signal` as mono 16-bit PCM at 20000 Hz through a temporary file in
// the same folder renamed over `path`. Reports failures to `messages`.
bool writeWav(const Signal& signal, const std::string& path, MessageSink& messages);

// The name of the `count`-th result derived from `name`: the part before the
// last "." (empty when there is none or it is the first character), then
// "_cis", count and ".wav".
std::string derivedName(const std::string& name, std::uint32_t count);

}  // namespace phonara
