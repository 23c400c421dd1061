// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundFile.h"

#include "files/ReplacingFile.h"
#include "i18n/Translate.h"

#include "dsp/Resampler.h"
#include "dsp/WorkingRate.h"
#include "sound/AvailableMemory.h"
#include "wav/WavFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <vector>

namespace phonara {

namespace {

namespace fs = std::filesystem;

// Frames read per WavFile call.
constexpr std::uint32_t kChunkFrames = 16384;

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// PCM samples, named so by the format tag or by an extensible header's
// subformat (an extensible header too short to hold one counts as PCM).
bool isPcm8(const WavFile& wav) {
    if (wav.formatTag() == kFormatPcm) return true;
    return wav.formatTag() == kFormatExtensible &&
           (wav.sampleFormat() == kFormatPcm || wav.sampleFormat() == kFormatExtensible);
}

// Position just past the last path separator of `name` (0 when none).
std::size_t fileNameStart(const std::string& name) {
#ifdef _WIN32
    const std::size_t sep = name.find_last_of("/\\");
#else
    const std::size_t sep = name.find_last_of('/');
#endif
    return sep == std::string::npos ? 0 : sep + 1;
}

// `name` without the extension of its last component; a component that is
// only an extension (".wav") leaves its folder part.
std::string withoutExtension(const std::string& name) {
    const std::size_t start = fileNameStart(name);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot < start) return name;
    return name.substr(0, dot);
}

// Reads every frame into `out` (one entry per frame, channels mixed), in
// chunks so that nothing but the result grows with the file.
template <typename Sample, typename ReadBlock>
bool readFrames(std::uint32_t frames, std::uint16_t channels, ReadBlock readBlock, Signal& out,
                double offset, double scale) {
    std::vector<Sample> chunk(std::size_t{std::min(frames, kChunkFrames)} * channels);
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t n = std::min(kChunkFrames, frames - done);
        if (!readBlock(chunk.data(), n)) return false;
        for (std::uint32_t f = 0; f < n; ++f) {
            const Sample* frame = &chunk[std::size_t{f} * channels];
            std::int64_t entry = frame[0];
            if (channels > 1) {
                std::int64_t sum = 0;
                for (std::uint16_t c = 0; c < channels; ++c) sum += frame[c];
                entry = sum / channels;  // truncated toward zero
            }
            out[done + f] = (static_cast<double>(entry) - offset) * scale;
        }
        done += n;
    }
    return true;
}

}  // namespace

WavKind wavKindOf(const std::string& path) {
    WavFile wav;
    if (!wav.openForReading(path)) return WavKind::NotOpened;
    // An unusable header is refused by readWav, with the message it always had.
    if (wav.channels() == 0 || wav.sampleRate() < kMinSoundRate) return WavKind::Plain;
    const std::uint16_t bits = wav.bitsPerSample();
    // 8-bit files are read only when they are plain PCM: 8-bit A-law and
    // mu-law, also behind an extensible header, would load as noise.
    const bool plain = bits == 16 || (bits == 8 && isPcm8(wav));
    return plain ? WavKind::Plain : WavKind::OtherEncoding;
}

bool startsAsWav(const std::string& path) {
    char head[12] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const std::size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return n == sizeof head && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

std::uint64_t workingLength(std::uint64_t frames, std::uint32_t rate) {
    if (rate == kWorkingRate || rate == 0) return frames;
    const double scaled = static_cast<double>(kWorkingRate) / rate * static_cast<double>(frames);
    return static_cast<std::uint64_t>(rate < kWorkingRate ? std::ceil(scaled) : std::floor(scaled));
}

std::uint64_t loadingBytes(std::uint64_t frames, std::uint32_t rate) {
    // The samples as read, beside the resampler's stages at their largest
    // (held and filtered copies when raising the rate, a filtered copy when
    // lowering it, the interpolated and the normalised results). The callers
    // normalise the result in place.
    const std::uint64_t n = frames * sizeof(double);
    const std::uint64_t m = workingLength(frames, rate) * sizeof(double);
    std::uint64_t resampling = 0;
    if (rate != kWorkingRate && rate != 0) {
        const std::uint64_t k = rate < kWorkingRate ? (kWorkingRate + rate - 1) / rate : 1;
        resampling = std::max({2 * k * n, k * n + m, 2 * m});
    }
    return n + resampling;
}

std::optional<std::string> memoryRefusal(std::uint64_t frames, std::uint32_t rate, std::uint64_t held,
                                         std::optional<std::uint64_t> available) {
    if (!available) return std::nullopt;
    const std::uint64_t total = loadingBytes(frames, rate);
    const std::uint64_t needed = total > held ? total - held : 0;
    if (needed <= *available) return std::nullopt;
    return formatText(translate("Pas assez de mémoire pour ce son : il faudrait environ %s, %s sont disponibles."),
                      memoryText(total).c_str(), memoryText(*available + held).c_str());
}

std::optional<std::uint64_t> wavWorkingLength(const std::string& path) {
    WavFile wav;
    if (!wav.openForReading(path)) return std::nullopt;
    const std::uint32_t frameBytes = std::uint32_t{wav.channels()} * (wav.bitsPerSample() / 8u);
    if (frameBytes == 0 || wav.sampleRate() < kMinSoundRate) return std::nullopt;
    return workingLength(wav.availableDataLength() / frameBytes, wav.sampleRate());
}

std::optional<std::string> wavHeaderRefusal(const std::string& path) {
    WavFile wav;
    if (!wav.openForReading(path)) return std::nullopt;
    if (wav.sampleRate() > kMaxSoundRate)
        return "Sample rate out of range: " + std::to_string(wav.sampleRate()) + " Hz";
    if (wav.channels() > kMaxSoundChannels) return "Too many channels: " + std::to_string(wav.channels());
    if (wav.dataLength() < kPlaceholderDataSize && wav.availableDataLength() < wav.dataLength())
        return "File truncated: " + std::to_string(wav.availableDataLength()) + " of " +
               std::to_string(wav.dataLength()) + " bytes";
    return std::nullopt;
}

std::optional<Signal> decodeWav(const std::string& path, MessageSink& messages) {
    const auto cannotOpen = [&] {
        messages.show(formatText(translate("On n'a pas pu ouvrir le fichier %s"), path.c_str()));
        return std::nullopt;
    };
    const auto cannotRead = [&](const std::string& reason) {
        messages.show(formatText(translate("On n'a pas pu lire le signal du fichier %s"), path.c_str()));
        messages.show(reason);
        return std::nullopt;
    };

    WavFile wav;
    if (!wav.openForReading(path)) return cannotOpen();
    const std::uint16_t channels = wav.channels();
    const std::uint16_t bits = wav.bitsPerSample();
    const std::uint32_t rate = wav.sampleRate();
    if (channels == 0 || rate < kMinSoundRate) return cannotOpen();

    if (rate > kMaxSoundRate) return cannotRead("Sample rate out of range: " + std::to_string(rate) + " Hz");
    if (channels > kMaxSoundChannels) return cannotRead("Too many channels: " + std::to_string(channels));

    const bool pcm8 = bits == 8 && isPcm8(wav);
    if (bits != 16 && !pcm8) return cannotRead("Sample size mismatch");

    // Frames are counted from the bytes really present, and from the size the
    // reads consume (a wrong blockAlign in the header must not matter).
    const std::uint32_t frameBytes = std::uint32_t{channels} * (bits / 8u);
    const std::uint32_t frames = wav.availableDataLength() / frameBytes;
    if (wav.dataLength() < kPlaceholderDataSize && frames < wav.dataLength() / frameBytes)
        return cannotRead("File truncated: " + std::to_string(frames) + " of " +
                          std::to_string(wav.dataLength() / frameBytes) + " frames");
    const std::uint64_t working = workingLength(frames, rate);
    if (working > kMaxWorkingSamples) return cannotRead("Sound too long");
    if (const auto refusal = memoryRefusal(frames, rate, 0, availableMemory())) return cannotRead(*refusal);

    Signal raw(frames, rate);
    const bool read =
        bits == 16
            ? readFrames<std::int16_t>(
                  frames, channels, [&](std::int16_t* b, std::uint32_t n) { return wav.readBlock16(b, n); },
                  raw, 0.0, 1.0 / 32768.0)
            : readFrames<std::uint8_t>(
                  frames, channels, [&](std::uint8_t* b, std::uint32_t n) { return wav.readBlock8(b, n); },
                  raw, 128.0, 1.0 / 128.0);
    if (!read) return cannotRead(wav.errorText());
    return raw;
}

Signal toWorkingRate(const Signal& raw) {
    if (raw.rate() == kWorkingRate) return raw;
    // Too short to leave a single sample at the working rate (the resampler
    // needs at least one output sample).
    if (raw.length() == 0 || std::floor(static_cast<double>(kWorkingRate) / raw.rate() * raw.length()) < 1.0)
        return Signal(0, kWorkingRate);
    return Resampler().toRate(raw, kWorkingRate);
}

std::optional<Signal> readWav(const std::string& path, MessageSink& messages) {
    std::optional<Signal> raw = decodeWav(path, messages);
    if (!raw) return std::nullopt;
    if (raw->rate() == kWorkingRate) return raw;
    return toWorkingRate(*raw);
}

std::int16_t pcm16Sample(double x) {
    double c = std::ceil(32768.0 * x + 0.5);
    if (c >= 1.0) c -= 1.0;
    // The documents' sounds never leave the range; other callers' may.
    return std::isnan(c) ? 0 : static_cast<std::int16_t>(std::clamp(c, -32768.0, 32767.0));
}

bool writeWav(const Signal& signal, const std::string& path, MessageSink& messages) {
    const auto cannotOpen = [&] {
        messages.show(formatText(translate("On n'a pas pu ouvrir le fichier %s pour écriture."), path.c_str()));
        return false;
    };
    const auto cannotWrite = [&] {
        messages.show(translate("On n'a pas pu écrire le signal."));
        return false;
    };

    // A result of NaN or infinities is no sound: saving it as silence would
    // report a failed simulation as a success.
    for (std::uint32_t t = 0; t < signal.length(); ++t)
        if (!std::isfinite(signal[t])) return cannotWrite();

    ReplacingFile replacing(path);
    if (!replacing.ok()) return cannotOpen();
    WavFile wav;
    if (!wav.openForWriting(replacing.path())) return cannotOpen();
    wav.setPcmFormat(kWorkingRate, 16, 1);

    std::vector<std::int16_t> chunk(std::min<std::size_t>(signal.length(), kChunkFrames));
    for (std::uint32_t done = 0; done < signal.length();) {
        const std::uint32_t n = std::min(kChunkFrames, signal.length() - done);
        for (std::uint32_t i = 0; i < n; ++i) chunk[i] = pcm16Sample(signal[done + i]);
        if (!wav.writeBlock16(chunk.data(), n)) return cannotWrite();
        done += n;
    }
    if (!wav.close()) return cannotWrite();

    if (!replacing.commit()) return replacing.flushed() ? cannotOpen() : cannotWrite();
    return true;
}

std::string derivedName(const std::string& name, std::uint32_t count) {
    return withoutExtension(name) + "_cis" + std::to_string(count) + ".wav";
}

std::string paramFilePath(const std::string& soundPath) { return withoutExtension(soundPath) + ".par"; }

}  // namespace phonara
