// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics/SpeechShapedNoise.h"

#include "i18n/Translate.h"
#include "metrics/Fft.h"
#include "metrics/MetricError.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <numbers>

namespace phonara::mixing {

namespace {

std::uint64_t splitMix64(std::uint64_t& state) {
    std::uint64_t x = (state += 0x9e3779b97f4a7c15ULL);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

Signal speechShapedNoise(const Signal& source, std::uint32_t length, std::uint64_t seed) {
    if (source.length() < kMinimumNoiseSource)
        throw MetricError(formatText(translate("le son est trop court pour en prendre le spectre : %s échantillons, il en faut "
                                               "au moins %s"),
                                     std::to_string(source.length()).c_str(), std::to_string(kMinimumNoiseSource).c_str()));
    if (length < 2 || length > (1u << 31)) throw MetricError(translate("la longueur du bruit doit aller de 2 à 2^31 échantillons"));
    double sourceEnergy = 0.0;
    for (double v : source.samples()) {
        if (!std::isfinite(v)) throw MetricError(translate("le son a un échantillon non fini (NaN ou infini)"));
        sourceEnergy += v * v;
    }
    if (sourceEnergy == 0.0) throw MetricError(translate("le son est silencieux"));

    std::size_t frame = 2048;
    while (frame > source.length()) frame /= 2;
    const std::size_t hop = frame / 2;
    Fft analysis(frame, Fft::Kind::RealForward);
    std::vector<double> window(frame);
    for (std::size_t n = 0; n < frame; ++n)
        window[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / static_cast<double>(frame));
    std::vector<double> power(frame / 2 + 1, 0.0);
    std::size_t frames = 0;
    for (std::size_t start = 0; start + frame <= source.length(); start += hop, ++frames) {
        for (std::size_t n = 0; n < frame; ++n) analysis.real()[n] = source[start + n] * window[n];
        analysis.execute();
        for (std::size_t k = 0; k < power.size(); ++k) power[k] += std::norm(analysis.bins()[k]);
    }
    for (double& p : power) p /= static_cast<double>(frames);

    Fft synthesis(length, Fft::Kind::RealInverse);
    std::uint64_t state = seed;
    const std::size_t bins = length / 2 + 1;
    for (std::size_t k = 0; k < bins; ++k) {
        // The bin's frequency in the analysis frame's bins.
        const double at = static_cast<double>(k) * static_cast<double>(frame) / static_cast<double>(length);
        const auto below = std::min(static_cast<std::size_t>(at), power.size() - 2);
        const double t = std::min(at - static_cast<double>(below), 1.0);
        const double magnitude = std::sqrt((1.0 - t) * power[below] + t * power[below + 1]);
        // 53 random bits to a phase in [0, 2 pi).
        const double phase = 2.0 * std::numbers::pi * static_cast<double>(splitMix64(state) >> 11) * 0x1.0p-53;
        const bool edge = k == 0 || (length % 2 == 0 && k == bins - 1);
        synthesis.bins()[k] = edge ? std::complex<double>{} : std::polar(magnitude, phase);
    }
    synthesis.execute();
    std::vector<double> noise(synthesis.real(), synthesis.real() + length);
    double energy = 0.0;
    for (double v : noise) energy += v * v;
    const double gain = energy > 0.0 ? std::sqrt(sourceEnergy / source.length() / (energy / length)) : 0.0;
    for (double& v : noise) v *= gain;
    return Signal(noise, source.rate());
}

}  // namespace phonara::mixing
