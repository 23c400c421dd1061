// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/NoiseCondition.h"

#include "dsp/PeakNormaliser.h"
#include "metrics/RationalResampler.h"
#include "metrics/NoiseMixer.h"
#include "metrics/SpeechShapedNoise.h"

#include <algorithm>
#include <cmath>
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

std::pair<Signal, Signal> NoiseCondition::mixEars(const Signal& left, const Signal& right, ManifestRow& row) const {
    if (left.length() == right.length() && std::equal(left.data(), left.data() + left.length(), right.data())) {
        Signal both = mix(left, row);
        Signal copy = both;
        return {std::move(both), std::move(copy)};
    }
    const std::size_t length = left.length();
    // Speech-shaped noise follows the spectrum of both ears' sound together.
    Signal shaped;
    if (!noise_) {
        std::vector<double> middle(length);
        for (std::size_t n = 0; n < length; ++n) middle[n] = 0.5 * (left[n] + right[n]);
        shaped = mixing::speechShapedNoise(Signal(middle, left.rate()), static_cast<std::uint32_t>(length),
                                           static_cast<std::uint64_t>(seed_));
    }
    const Signal& noise = noise_ ? *noise_ : shaped;
    // The louder ear's mixture checks the inputs and gives the offset; its
    // noise gain, set against that ear alone, is then moved to both ears'
    // speech level.
    const Signal& louder = left.energy() >= right.energy() ? left : right;
    const auto seed = static_cast<std::uint64_t>(seed_);
    const NoisyMix reference = mixing::mixAtSnr(louder, noise, snr_, seed);
    const double louderMeanSquare = louder.energy() / static_cast<double>(length);
    const double bothMeanSquare = (left.energy() + right.energy()) / (2.0 * static_cast<double>(length));
    const double gain = reference.noiseGain * std::sqrt(bothMeanSquare / louderMeanSquare);

    // The same stretch of noise mixAtSnr read: resampled, from the offset, looped.
    const Signal resampled = RationalResampler(noise.rate(), left.rate()).process(noise);
    std::vector<double> l(length), r(length);
    for (std::size_t n = 0, i = reference.offset; n < length; ++n) {
        l[n] = left[n] + gain * resampled[i];
        r[n] = right[n] + gain * resampled[i];
        if (++i == resampled.length()) i = 0;
    }
    double peak = 0.0;
    for (std::size_t n = 0; n < length; ++n) peak = std::max({peak, std::fabs(l[n]), std::fabs(r[n])});
    if (peak > 0.0) {
        const double scale = PeakNormaliser::kPeak / peak;
        for (std::size_t n = 0; n < length; ++n) {
            l[n] *= scale;
            r[n] *= scale;
        }
    }
    row.noiseSha256 = noise_ ? noiseSha256_ : "speech-shaped";
    row.snrDb = shortest(snr_);
    row.noiseOffset = std::to_string(reference.offset);
    return {Signal(l, left.rate()), Signal(r, right.rate())};
}

}  // namespace phonara
