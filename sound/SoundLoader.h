// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Loading a sound file of any format we read into the form every sound takes
// in Phonara: one channel, kWorkingRate (20000 Hz), peak 0.9999. The window's
// documents, phonara-sim and the Python module all load through here; it has
// no GUI dependency. The functions keep no state and may run on several
// threads at once.
//
// Formats: RIFF/WAVE with 16-bit samples or 8-bit PCM (extensible headers
// included) go through our own reader (readWav), with
// its exact values and messages. Every other file goes to libsndfile: WAV of
// 24- or 32-bit integer, 32- or 64-bit float, mu-law, A-law or ADPCM samples,
// RF64, W64, AIFF/AIFC, CAF, FLAC, Ogg Vorbis, Opus, MP3, AU and the rest of
// what the installed libsndfile decodes. Channels are averaged.
//
// Messages (French, UTF-8, through the MessageSink; nothing is loaded):
// - "On n'a pas pu ouvrir le fichier <path>" alone: missing or unreadable,
//   not a sound file at all (recognised by content only: a file without a
//   header libsndfile knows is not read as raw samples, whatever its name,
//   ".au", ".snd", ".vox" or ".gsm" included), or a header without channels
//   or with a rate under kMinSoundRate;
// - "On n'a pas pu lire le signal du fichier <path>", then an English reason:
//   a sound file whose samples cannot be decoded (libsndfile's reason, e.g.
//   "Error : flac decoder lost sync."), that holds or decodes fewer frames
//   than its header announces ("File truncated: <n> of <m> frames decoded",
//   "... frames", "... bytes": a WAV, AIFF or W64 file whose sample chunk
//   claims more than the file holds, unless a streaming writer's placeholder;
//   an MP3 stream short of its count by more than its encoder's delay and
//   padding, as its LAME tag records them, or two codec frames and the
//   decoder's delay without one), whose header has a rate above
//   kMaxSoundRate or more than kMaxSoundChannels channels ("Sample rate out of
//   range: <rate> Hz", "Too many channels: <n>"), holds
//   NaN or infinite samples, or whose result would not fit a WAV file (about
//   14.9 hours at the working rate: "Sound too long"), or whose decoding and
//   conversion to the working rate would not fit in the memory available
//   ("Pas assez de mémoire pour ce son : il faudrait environ 3,2 Go, 1,1 Go
//   sont disponibles.", checked from the header before decoding, then again
//   before converting).

#include "dsp/Signal.h"
#include "sound/MessageSink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace phonara {

// The file name extensions of the formats above, lower case, without the
// dot, for file dialogs and help ("wav", "flac", "mp3"...). Files are told
// apart by their content, not by these.
const std::vector<std::string>& soundFileExtensions();

// The samples of `path` as stored: one channel (channels averaged) at the
// file's own rate, not normalised. What the benchmarks time. A file whose
// decoding and conversion to kWorkingRate would not fit in memory is refused
// before decoding, as loadSound would refuse it.
// A native FLAC file whose header announces fewer frames than it holds is
// read to its real end.
std::optional<Signal> decodeSound(const std::string& path, MessageSink& messages);

// `path` as a sound of Phonara: decoded, converted to kWorkingRate by the
// engine's resampler, then scaled to a peak of 0.9999 (a silent or empty
// sound stays as it is).
std::optional<Signal> loadSound(const std::string& path, MessageSink& messages);

// The same for callers without a MessageSink: on failure `errorText` holds
// the messages joined by "\n"; on success it is left empty.
std::optional<Signal> loadSound(const std::string& path, std::string& errorText);

// The number of samples loadSound gives for `path`, from its header alone
// (nothing is decoded): what our reader counts for the WAV files it takes,
// else what libsndfile's header announces, bounded by what the file's size
// can plausibly hold (a header that lies may announce far more). Nothing when
// the header does not say (not a sound file, unreadable, a stream without a
// frame count). For sizing work before loading.
std::optional<std::uint64_t> soundWorkingLength(const std::string& path);

}  // namespace phonara
