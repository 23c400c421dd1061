// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/NoiseCondition.h"

#include "dsp/PeakNormaliser.h"
#include "metrics/NoiseMixer.h"
#include "metrics/SpeechShapedNoise.h"

#include <cstdio>
#include <utility>

namespace phonara {

namespace {

const std::string kCis = "_cis0";

std::string shortest(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

NoiseCondition::NoiseCondition(std::shared_ptr<const Signal> noise, std::string noiseSha256, double snrDb,
                               std::int32_t seed)
    : noise_(std::move(noise)), noiseSha256_(std::move(noiseSha256)), snr_(snrDb), seed_(seed) {}

std::string NoiseCondition::suffix() const { return "_snr" + shortest(snr_); }

std::string NoiseCondition::renamed(const std::string& output) const {
    const std::size_t at = output.rfind(kCis);
    if (at == std::string::npos) return output;
    return output.substr(0, at) + suffix() + output.substr(at);
}

std::string NoiseCondition::mixturePath(const std::string& wavOutput) {
    const std::size_t at = wavOutput.rfind(kCis);
    if (at == std::string::npos) return wavOutput + ".mix.wav";
    return wavOutput.substr(0, at) + wavOutput.substr(at + kCis.size());
}

Signal NoiseCondition::mix(const Signal& speech, ManifestRow& row) const {
    const auto seed = static_cast<std::uint64_t>(seed_);
    NoisyMix mixed = noise_ ? mixing::mixAtSnr(speech, *noise_, snr_, seed)
                            : mixing::mixAtSnr(speech, mixing::speechShapedNoise(speech, speech.length(), seed), snr_,
                                               seed);
    PeakNormaliser().processInPlace(mixed.mixture);
    row.noiseSha256 = noise_ ? noiseSha256_ : "speech-shaped";
    row.snrDb = shortest(snr_);
    row.noiseOffset = std::to_string(mixed.offset);
    return std::move(mixed.mixture);
}

}  // namespace phonara
