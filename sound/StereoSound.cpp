// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/StereoSound.h"

#include "dsp/PeakNormaliser.h"
#include "dsp/WorkingRate.h"
#include "i18n/Translate.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace phonara {

namespace {

struct SndfileClose {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

double peakOf(const Signal& s) {
    double peak = 0.0;
    for (std::uint32_t i = 0; i < s.length(); ++i) peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

void putLittle(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

}  // namespace

std::optional<std::pair<Signal, Signal>> loadSoundPerEar(const std::string& path, MessageSink& messages) {
    // Every check and message of the ordinary loader first; its mono sound
    // serves both ears unless the file has exactly two channels.
    std::optional<Signal> mono = loadSound(path, messages);
    if (!mono) return std::nullopt;
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SndfileClose> file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file || info.channels != 2 || info.frames <= 0 || info.samplerate <= 0) {
        Signal copy = *mono;
        return std::pair{std::move(*mono), std::move(copy)};
    }
    const auto frames = static_cast<std::size_t>(info.frames);
    std::vector<double> interleaved(2 * frames);
    const sf_count_t got = sf_readf_double(file.get(), interleaved.data(), info.frames);
    if (got != info.frames) {
        messages.show(formatText(translate("On n'a pas pu lire le signal du fichier %s"), path.c_str()));
        return std::nullopt;
    }
    std::vector<double> l(frames), r(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        l[i] = interleaved[2 * i];
        r[i] = interleaved[2 * i + 1];
    }
    interleaved.clear();
    interleaved.shrink_to_fit();
    const auto rate = static_cast<std::uint32_t>(info.samplerate);
    Signal left(l, rate), right(r, rate);
    // The rate conversion scales each channel to a fixed peak: each is put
    // back to its own peak, so that the ears keep their levels.
    for (Signal* s : {&left, &right}) {
        const double before = peakOf(*s);
        if (rate != kWorkingRate) {
            *s = toWorkingRate(*s);
            const double after = peakOf(*s);
            if (after > 0.0)
                for (std::uint32_t i = 0; i < s->length(); ++i) (*s)[i] *= before / after;
        }
    }
    const double peak = std::max(peakOf(left), peakOf(right));
    if (peak > 0.0) {
        const double scale = 0.9999 / peak;
        for (Signal* s : {&left, &right})
            for (std::uint32_t i = 0; i < s->length(); ++i) (*s)[i] *= scale;
    }
    const std::uint32_t length = std::min(left.length(), right.length());
    if (left.length() != right.length() || length != mono->length()) {
        Signal l2(length, kWorkingRate), r2(length, kWorkingRate);
        std::copy(left.data(), left.data() + length, l2.data());
        std::copy(right.data(), right.data() + length, r2.data());
        return std::pair{std::move(l2), std::move(r2)};
    }
    return std::pair{std::move(left), std::move(right)};
}

bool writeStereoWav(const Signal& left, const Signal& right, const std::string& path, MessageSink& messages) {
    const std::uint32_t frames = std::min(left.length(), right.length());
    const std::uint64_t dataBytes = std::uint64_t{frames} * 4;
    if (dataBytes > 0xFFFFFFFFull - 36) {
        messages.show(translate("On n'a pas pu écrire le signal."));
        return false;
    }
    for (const Signal* s : {&left, &right})
        for (std::uint32_t i = 0; i < frames; ++i)
            if (!std::isfinite((*s)[i])) {
                messages.show(translate("On n'a pas pu écrire le signal."));
                return false;
            }
    std::string header = "RIFF";
    putLittle(header, static_cast<std::uint32_t>(36 + dataBytes), 4);
    header += "WAVEfmt ";
    putLittle(header, 16, 4);
    putLittle(header, 1, 2);  // PCM
    putLittle(header, 2, 2);  // channels
    putLittle(header, kWorkingRate, 4);
    putLittle(header, kWorkingRate * 4, 4);
    putLittle(header, 4, 2);  // block align
    putLittle(header, 16, 2);
    header += "data";
    putLittle(header, static_cast<std::uint32_t>(dataBytes), 4);

    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            messages.show(formatText(translate("On n'a pas pu ouvrir le fichier %s pour écriture."), path.c_str()));
            return false;
        }
        out.write(header.data(), static_cast<std::streamsize>(header.size()));
        std::string block;
        block.reserve(4 * 4096);
        for (std::uint32_t i = 0; i < frames; ++i) {
            putLittle(block, static_cast<std::uint16_t>(pcm16Sample(left[i])), 2);
            putLittle(block, static_cast<std::uint16_t>(pcm16Sample(right[i])), 2);
            if (block.size() >= 4 * 4096) {
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
                block.clear();
            }
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            messages.show(translate("On n'a pas pu écrire le signal."));
            return false;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, path, code);
    if (code) {
        std::filesystem::remove(temporary, code);
        messages.show(formatText(translate("On n'a pas pu ouvrir le fichier %s pour écriture."), path.c_str()));
        return false;
    }
    return true;
}

}  // namespace phonara
