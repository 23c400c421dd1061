// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a WAV file into a sound and writing a sound as a WAV file: the rules
// shared by the sound documents and the batch simulator. The functions keep
// no state and may run on several threads at once.

#include "dsp/Signal.h"
#include "dsp/WorkingRate.h"
#include "sound/MessageSink.h"

#include <cstdint>
#include <optional>
#include <string>

namespace phonara {

// Rates below this are not sound; they would also make the resampler's
// upsampling factor (20000 / rate) explode. Hz.
constexpr std::uint32_t kMinSoundRate = 1000;
// Headers beyond these are refused with the reason: no recording has them,
// and a sound at such a rate would load as a few samples or none. Hz; channels.
constexpr std::uint32_t kMaxSoundRate = 10'000'000;
constexpr std::uint32_t kMaxSoundChannels = 1024;
// A data-chunk size from this one up is a streaming writer's placeholder
// ("as long as the file"), not a length: sox writes 0x7FFFF000 to a pipe,
// others 0xFFFFFFFF.
constexpr std::uint32_t kPlaceholderDataSize = 0x7FFFF000;
// Longest sound loaded, in samples at the working rate: its result must fit
// a WAV file (mono 16-bit, data under 2 GiB), about 14.9 hours.
constexpr std::uint64_t kMaxWorkingSamples = ((std::uint64_t{1} << 31) - 1 - 44) / 2;
// The same in whole seconds, for decoders that count a file's own frames.
constexpr std::uint64_t kMaxSoundSeconds = kMaxWorkingSamples / kWorkingRate;

// Reads `path` into one channel at kWorkingRate (not peak-normalised).
//
// Samples: 16-bit entries / 32768; 8-bit PCM (entry - 128) / 128. Frames of
// several channels are mixed into one entry first: the sum of the channels
// divided by their number, truncated toward zero (for stereo, (first +
// second) * 0.5 truncated). Other rates are resampled to kWorkingRate.
//
// A data chunk that claims more whole frames than the file holds is refused
// as truncated, unless its size is a streaming writer's placeholder
// (0x7FFFF000 and above: read to the end of the file). Reported to
// `messages`, returning nothing:
// "On n'a pas pu ouvrir le fichier <path>" when the file cannot be opened or
// is not a usable WAV file (no channels, a rate under 1000 Hz); "On n'a pas pu
// lire le signal du fichier <path>" followed by an English reason when the
// samples cannot be read ("Sample size mismatch" for anything but 16-bit or
// 8-bit PCM; "File truncated: <n> of <m> frames" for a cut file; "Sample
// rate out of range: <rate> Hz" above kMaxSoundRate; "Too many channels: <n>"
// above kMaxSoundChannels; "Sound too long" when the sound at the working rate would not
// fit a WAV file, about 14.9 hours; a French sentence with the sizes when it
// would not fit in the memory available).
std::optional<Signal> readWav(const std::string& path, MessageSink& messages);

// readWav without the rate conversion: one channel at the file's own rate.
std::optional<Signal> decodeWav(const std::string& path, MessageSink& messages);

// How readWav sees `path`. Plain: readWav is its reader (16-bit samples or
// 8-bit PCM, or a header it refuses as unusable: no channels, a rate under
// kMinSoundRate). OtherEncoding: a WAV header it opens, with samples it does
// not read. NotOpened: a file it cannot open as WAV at all.
enum class WavKind { Plain, OtherEncoding, NotOpened };
WavKind wavKindOf(const std::string& path);

// Why the samples of the WAV file at `path` must not be read, whatever their
// encoding: "Sample rate out of range: <rate> Hz" (above kMaxSoundRate),
// "Too many channels: <n>" (above kMaxSoundChannels), "File truncated: <n>
// of <m> bytes" (a data chunk claiming more than the file holds, unless its
// size is a streaming placeholder). Nothing when the header is fine or is
// not one our reader opens.
std::optional<std::string> wavHeaderRefusal(const std::string& path);

// Whether `path` begins like a RIFF/WAVE file, whatever follows.
bool startsAsWav(const std::string& path);

// `raw` at kWorkingRate: itself when it is already there, an empty sound when
// too short to leave one sample, else resampled (and so peak-normalised).
Signal toWorkingRate(const Signal& raw);

// The number of samples at kWorkingRate that `frames` frames at `rate` Hz
// load into.
std::uint64_t workingLength(std::uint64_t frames, std::uint32_t rate);
// The peak bytes that loading `frames` frames at `rate` Hz takes (reading
// and resampling; the result is then normalised in place).
std::uint64_t loadingBytes(std::uint64_t frames, std::uint32_t rate);
// Whether loading `frames` frames at `rate` Hz fits in `available` bytes (the
// memory free now, from availableMemory; nothing when the system does not
// say), of which `held` bytes are already taken by this load (the samples
// decoded so far, when the check comes after decoding). When it does not
// fit: the French sentence saying so, "Pas assez de mémoire pour ce son : il
// faudrait environ <loadingBytes>, <available + held> sont disponibles.";
// else nothing.
std::optional<std::string> memoryRefusal(std::uint64_t frames, std::uint32_t rate, std::uint64_t held,
                                         std::optional<std::uint64_t> available);
// The working-rate length of the WAV file at `path`, from its header and its
// size; nothing when it is not a WAV file readWav could use.
std::optional<std::uint64_t> wavWorkingLength(const std::string& path);

// The 16-bit PCM value of sample x as every WAV this program writes holds it:
// c = ceil(32768 x + 0.5), then c - 1 when c >= 1, so positive values go to
// the nearest step (halves down) and negative ones one step above it; values
// beyond the 16-bit range are clipped, and NaN becomes 0.
std::int16_t pcm16Sample(double x);

// Writes `signal` as mono 16-bit PCM at 20000 Hz, whatever its rate field
// says. Each sample becomes pcm16Sample(x).
//
// The file is written by the rules of ReplacingFile: under a short temporary
// name in the target's folder, flushed to disk and renamed over `path` only
// when complete, so a failed save never harms a file already there (links
// are followed and permissions kept; a folder refusing new files gets the
// file rewritten in place, a device is written directly). Reported to `messages`: "On n'a pas pu ouvrir le fichier
// <path> pour écriture." (folder missing or read-only, target not
// replaceable) or "On n'a pas pu écrire le signal." (writing failed, or a
// sample is NaN or infinite: the file is then left as it was).
bool writeWav(const Signal& signal, const std::string& path, MessageSink& messages);

// The name of the `count`-th result derived from the sound `name`: the name
// without the extension of its last path component, then "_cis", count and
// ".wav". "voix.wav" gives "voix_cis0.wav", "/sons.old/voix" gives
// "/sons.old/voix_cis0.wav", and a file name that is only an extension
// (".wav") gives "_cis0.wav" in its folder.
std::string derivedName(const std::string& name, std::uint32_t count);

// The parameter file kept beside the sound `soundPath`: the same folder and
// base name, with the extension ".par" ("/sons/voix_cis0.wav" gives
// "/sons/voix_cis0.par", "record0_cis0.wav" gives "record0_cis0.par").
std::string paramFilePath(const std::string& soundPath);

}  // namespace phonara
