// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SampleArray.h"

#include "dsp/PeakNormaliser.h"
#include "i18n/Translate.h"
#include "sound/SoundFile.h"

#include <cmath>
#include <utility>

namespace phonara {

namespace {

// Integer samples: the channels summed exactly and divided with truncation,
// as the WAV reader mixes them.
template <typename Sample>
void mixIntegers(const Sample* in, std::size_t frames, std::size_t channels, double offset, double scale,
                 Signal& out) {
    for (std::size_t f = 0; f < frames; ++f) {
        const Sample* frame = in + f * channels;
        std::int64_t entry = frame[0];
        if (channels > 1) {
            std::int64_t sum = 0;
            for (std::size_t c = 0; c < channels; ++c) sum += frame[c];
            entry = sum / static_cast<std::int64_t>(channels);
        }
        out[f] = (static_cast<double>(entry) - offset) * scale;
    }
}

template <typename Sample>
bool averageReals(const Sample* in, std::size_t frames, std::size_t channels, double scale, Signal& out) {
    for (std::size_t f = 0; f < frames; ++f) {
        const Sample* frame = in + f * channels;
        double sum = 0.0;
        for (std::size_t c = 0; c < channels; ++c) sum += static_cast<double>(frame[c]);
        const double mean = channels > 1 ? sum * (1.0 / static_cast<double>(channels)) : sum;
        if (!std::isfinite(mean)) return false;
        out[f] = mean * scale;
    }
    return true;
}

}  // namespace

std::optional<std::string> shapeRefusal(const SampleArray& s) {
    if (s.channels == 0) return translate("le son n'a aucun canal");
    if (s.rate < kMinSoundRate || s.rate > 0xFFFFFFFFu)
        return translate("la fréquence d'échantillonnage doit être entre 1000 et 4294967295 Hz");
    if (s.frames > kMaxSoundSeconds * s.rate || s.frames > 0xFFFFFFFFu)
        return formatText(translate("le son est trop long : au plus %s s"), std::to_string(kMaxSoundSeconds).c_str());
    return std::nullopt;
}

std::optional<Signal> loadSampleArray(const SampleArray& s, std::string& error) {
    if (auto refusal = shapeRefusal(s)) {
        error = std::move(*refusal);
        return std::nullopt;
    }
    const auto rate = static_cast<std::uint32_t>(s.rate);
    Signal raw(static_cast<std::uint32_t>(s.frames), rate);
    bool finite = true;
    switch (s.format) {
    case SampleFormat::UInt8:
        mixIntegers(static_cast<const std::uint8_t*>(s.data), s.frames, s.channels, 128.0, 1.0 / 128.0, raw);
        break;
    case SampleFormat::Int16:
        mixIntegers(static_cast<const std::int16_t*>(s.data), s.frames, s.channels, 0.0, 1.0 / 32768.0, raw);
        break;
    case SampleFormat::Int32:
        averageReals(static_cast<const std::int32_t*>(s.data), s.frames, s.channels, 1.0 / 2147483648.0, raw);
        break;
    case SampleFormat::Float32:
        finite = averageReals(static_cast<const float*>(s.data), s.frames, s.channels, 1.0, raw);
        break;
    case SampleFormat::Float64:
        finite = averageReals(static_cast<const double*>(s.data), s.frames, s.channels, 1.0, raw);
        break;
    }
    if (!finite) {
        error = translate("le son contient des valeurs qui ne sont pas des nombres finis (NaN ou infini)");
        return std::nullopt;
    }

    Signal sound = toWorkingRate(raw);
    PeakNormaliser().processInPlace(sound);
    return sound;
}

}  // namespace phonara
