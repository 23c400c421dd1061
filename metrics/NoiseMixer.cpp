// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics/NoiseMixer.h"

#include "i18n/Translate.h"
#include "metrics/MetricError.h"
#include "metrics/RationalResampler.h"

#include <cmath>
#include <string>

namespace phonara::mixing {

namespace {

// SplitMix64 (Steele, Lea and Flood 2014): a fixed, portable mapping from seed to offset.
std::uint64_t splitMix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

double rms(const double* x, std::size_t length) {
    double sum = 0.0;
    for (std::size_t i = 0; i < length; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(length));
}

}  // namespace

std::uint64_t noiseOffset(std::uint64_t noiseLength, std::uint64_t seed) {
    return noiseLength == 0 ? 0 : splitMix64(seed) % noiseLength;
}

NoisyMix mixAtSnr(const Signal& speech, const Signal& noise, double snrDb, std::uint64_t seed) {
    if (!std::isfinite(snrDb) || std::abs(snrDb) > kMaximumSnr)
        throw MetricError(formatText(translate("le rapport signal sur bruit doit être un nombre de -%d à %d dB"),
                                     static_cast<int>(kMaximumSnr), static_cast<int>(kMaximumSnr)));
    if (speech.length() == 0) throw MetricError(translate("la parole est vide"));
    if (noise.length() == 0) throw MetricError(translate("le bruit est vide"));
    if (noise.rate() < 1000 || noise.rate() > 768000 || speech.rate() < 1000 || speech.rate() > 768000)
        throw MetricError(translate("les fréquences d'échantillonnage doivent être entre 1000 et 768000 Hz"));
    const Signal resampled = RationalResampler(noise.rate(), speech.rate()).process(noise);
    const std::size_t length = speech.length();
    const std::size_t noiseLength = resampled.length();
    NoisyMix mix;
    mix.offset = noiseOffset(noiseLength, seed);
    std::vector<double> stretch(length);
    for (std::size_t n = 0, i = mix.offset; n < length; ++n) {
        stretch[n] = resampled[i];
        if (++i == noiseLength) i = 0;
    }
    const double speechRms = rms(speech.data(), length);
    const double noiseRms = rms(stretch.data(), length);
    if (!(speechRms > 0.0) || !std::isfinite(speechRms)) throw MetricError(translate("la parole est silencieuse"));
    if (!(noiseRms > 0.0) || !std::isfinite(noiseRms))
        throw MetricError(translate("le bruit est silencieux là où il s'ajoute à la parole"));
    mix.noiseGain = speechRms / noiseRms * std::pow(10.0, -snrDb / 20.0);
    std::vector<double> mixture(length);
    for (std::size_t n = 0; n < length; ++n) mixture[n] = speech[n] + mix.noiseGain * stretch[n];
    mix.mixture = Signal(mixture, speech.rate());
    return mix;
}

}  // namespace phonara::mixing
