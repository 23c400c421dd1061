// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/RateConversion.h"

#include "i18n/Translate.h"

#include <samplerate.h>

#include <cmath>
#include <string>
#include <vector>

namespace phonara {

std::optional<Signal> convertRate(const Signal& sound, std::uint32_t rate, std::string& error) {
    if (rate < kMinConvertedRate || rate > kMaxConvertedRate) {
        error = formatText(translate("la fréquence de sortie doit être entre %s et %s Hz, pas %s"),
                           std::to_string(kMinConvertedRate).c_str(), std::to_string(kMaxConvertedRate).c_str(),
                           std::to_string(rate).c_str());
        return std::nullopt;
    }
    if (rate == sound.rate()) return sound;
    const double ratio = static_cast<double>(rate) / sound.rate();
    const auto wanted = static_cast<std::size_t>(std::llround(static_cast<double>(sound.length()) * ratio));
    if (wanted == 0 || sound.length() == 0) return Signal(0, rate);
    if (wanted > 0xFFFFFFFFu) {
        error = formatText(translate("le son serait trop long à %s Hz"), std::to_string(rate).c_str());
        return std::nullopt;
    }

    std::vector<float> in(sound.data(), sound.data() + sound.length());
    // A little room past the expected length: the converter may give a
    // sample more than the rounded count, which is then cut.
    std::vector<float> out(wanted + 16);
    SRC_DATA data{};
    data.data_in = in.data();
    data.input_frames = static_cast<long>(in.size());
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = ratio;
    data.end_of_input = 1;
    if (const int failed = src_simple(&data, SRC_SINC_BEST_QUALITY, 1)) {
        error = formatText(translate("conversion de fréquence impossible : %s"), src_strerror(failed));
        return std::nullopt;
    }
    Signal converted(static_cast<std::uint32_t>(wanted), rate);
    const auto made = static_cast<std::size_t>(data.output_frames_gen);
    for (std::size_t i = 0; i < wanted; ++i) converted[i] = i < made ? out[i] : 0.0;
    return converted;
}

}  // namespace phonara
