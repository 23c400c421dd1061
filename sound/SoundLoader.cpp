#include "sound/SoundLoader.h"

#include "dsp/PeakNormaliser.h"
#include "dsp/WorkingRate.h"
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

    SndfileDecoded decoded = decodeWithSndfile(path, kMinSoundRate, kMaxSoundSeconds);
    const auto cannotOpen = [&] {
        messages.show("On n'a pas pu ouvrir le fichier " + path);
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
    messages.show("On n'a pas pu lire le signal du fichier " + path);
    messages.show(decoded.reason);
    return std::nullopt;
}

std::optional<Signal> loadSound(const std::string& path, MessageSink& messages) {
    std::optional<Signal> raw = decodeSound(path, messages);
    if (!raw) return std::nullopt;
    // Converting the rate takes a few more copies of a long sound: refused
    // with the sizes when they would not fit.
    if (raw->rate() != kWorkingRate)
        if (const auto available = availableMemory()) {
            const std::uint64_t held = std::uint64_t{raw->length()} * sizeof(double);
            const std::uint64_t needed = loadingBytes(raw->length(), raw->rate()) - held;
            if (needed > *available) {
                messages.show("On n'a pas pu lire le signal du fichier " + path);
                messages.show("Pas assez de mémoire pour ce son : il faudrait environ " + memoryText(needed + held) +
                              ", " + memoryText(*available + held) + " sont disponibles.");
                return std::nullopt;
            }
        }
    Signal sound = raw->rate() == kWorkingRate ? std::move(*raw) : toWorkingRate(*raw);
    raw.reset();
    PeakNormaliser().processInPlace(sound);
    return sound;
}

std::optional<Signal> loadSound(const std::string& path, std::string& errorText) {
    TextSink sink;
    std::optional<Signal> sound = loadSound(path, sink);
    if (!sound) errorText = sink.text;
    return sound;
}

}  // namespace phonara
