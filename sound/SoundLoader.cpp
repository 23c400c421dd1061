// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundLoader.h"

#include "dsp/PeakNormaliser.h"
#include "dsp/WorkingRate.h"
#include "i18n/Translate.h"
#include "sound/AvailableMemory.h"
#include "sound/SndfileDecoder.h"
#include "sound/SoundFile.h"

namespace phonara {

namespace {

// Gathers the messages of one load for loadSound's text form.
class TextSink : public MessageSink {
public:
    void show(const std::string& message) override {
        if (!text.empty()) text += '\n';
        text += message;
    }
    std::string text;
};

}  // namespace

const std::vector<std::string>& soundFileExtensions() {
    static const std::vector<std::string> extensions = {"wav",  "flac", "ogg", "oga", "opus", "mp3", "aif", "aiff",
                                                        "aifc", "caf",  "w64", "rf64", "au",  "snd"};
    return extensions;
}

std::optional<Signal> decodeSound(const std::string& path, MessageSink& messages) {
    // Every file our reader takes keeps its exact values and messages.
    const WavKind kind = wavKindOf(path);
    if (kind == WavKind::Plain) return decodeWav(path, messages);
    // The other WAV files are checked by our reader's view of their header
    // first: libsndfile would read a cut file's samples as the whole sound,
    // and refuse an absurd header without saying why.
    if (kind == WavKind::OtherEncoding)
        if (const std::optional<std::string> refusal = wavHeaderRefusal(path)) {
            messages.show(formatText(translate("On n'a pas pu lire le signal du fichier %s"), path.c_str()));
            messages.show(*refusal);
            return std::nullopt;
        }

    // As our reader does, a sound whose decoding and conversion would not fit
    // is refused from its header's length before any of it is decoded.
    SndfileDecoded decoded =
        decodeWithSndfile(path, kMinSoundRate, kMaxSoundSeconds, [](const SndfileHeader& header) {
            return memoryRefusal(header.frames, header.rate, 0, availableMemory()).value_or(std::string());
        });
    const auto cannotOpen = [&] {
        messages.show(formatText(translate("On n'a pas pu ouvrir le fichier %s"), path.c_str()));
        return std::nullopt;
    };
    switch (decoded.status) {
    case SndfileDecoded::Status::Decoded:
        return std::move(decoded.signal);
    case SndfileDecoded::Status::NotSound:
    case SndfileDecoded::Status::Unusable:
        return cannotOpen();
    case SndfileDecoded::Status::Refused:
        // A WAV header that neither reader can use keeps the message it
        // always had.
        if (kind == WavKind::NotOpened && startsAsWav(path)) return cannotOpen();
        break;
    case SndfileDecoded::Status::Failed:
        break;
    }
    messages.show(formatText(translate("On n'a pas pu lire le signal du fichier %s"), path.c_str()));
    messages.show(decoded.reason);
    return std::nullopt;
}

std::optional<Signal> loadSound(const std::string& path, MessageSink& messages) {
    std::optional<Signal> raw = decodeSound(path, messages);
    if (!raw) return std::nullopt;
    // Converting the rate takes a few more copies of a long sound. The check
    // before decoding had the whole load fit; memory may have gone since, and
    // a header may not count its frames or announce fewer than the file
    // holds: checked again for the conversion alone, the decoded samples
    // being already taken.
    if (raw->rate() != kWorkingRate) {
        const std::uint64_t held = std::uint64_t{raw->length()} * sizeof(double);
        if (const auto refusal = memoryRefusal(raw->length(), raw->rate(), held, availableMemory())) {
            messages.show(formatText(translate("On n'a pas pu lire le signal du fichier %s"), path.c_str()));
            messages.show(*refusal);
            return std::nullopt;
        }
    }
    Signal sound = raw->rate() == kWorkingRate ? std::move(*raw) : toWorkingRate(*raw);
    raw.reset();
    PeakNormaliser().processInPlace(sound);
    return sound;
}

std::optional<std::uint64_t> soundWorkingLength(const std::string& path) {
    if (wavKindOf(path) == WavKind::Plain) return wavWorkingLength(path);
    const std::optional<SndfileHeader> header = readSndfileHeader(path, kMinSoundRate);
    if (!header) return std::nullopt;
    return workingLength(header->frames, header->rate);
}

std::optional<Signal> loadSound(const std::string& path, std::string& errorText) {
    TextSink sink;
    std::optional<Signal> sound = loadSound(path, sink);
    if (!sound) errorText = sink.text;
    return sound;
}

}  // namespace phonara
