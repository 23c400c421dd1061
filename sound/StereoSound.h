// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sounds with one channel per ear: a stereo file loaded as its left and right
// channels, and a stereo result written as a two-channel WAV file.

#include "dsp/Signal.h"
#include "sound/MessageSink.h"

#include <optional>
#include <string>
#include <utility>

namespace phonara {

// `path` as loadSound reads it (same checks and messages), but a
// two-channel file gives its left and right channels apart, each at
// kWorkingRate, keeping their levels relative to each other, the louder
// peak at 0.9999. Any other file gives its mono sound for both ears.
std::optional<std::pair<Signal, Signal>> loadSoundPerEar(const std::string& path, MessageSink& messages);

// Writes `left` and `right` (same length) as a two-channel 16-bit PCM WAV
// at 20000 Hz, each sample quantised as writeWav does. The file appears
// under `path` only once complete. Messages as writeWav's.
bool writeStereoWav(const Signal& left, const Signal& right, const std::string& path, MessageSink& messages);

}  // namespace phonara
