// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics/ThirdOctaveEnvelopes.h"

#include "i18n/Translate.h"
#include "metrics/Fft.h"
#include "metrics/MetricError.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace phonara {

namespace {

// The symmetric Hann window without its zero end points (w[n] = 0.5 - 0.5
// cos(2 pi (n + 1) / (N + 1))), the window of the authors' code.
std::vector<double> hann(std::size_t size) {
    std::vector<double> w(size);
    for (std::size_t n = 0; n < size; ++n)
        w[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n + 1) /
                                    static_cast<double>(size + 1));
    return w;
}

// Frames start every hop while a whole frame and one more sample fit (the
// authors' 1:K:(length - N)).
std::size_t frameCount(std::size_t length, std::size_t frame, std::size_t hop) {
    if (length <= frame) return 0;
    return (length - frame - 1) / hop + 1;
}

}  // namespace

ThirdOctaveEnvelopes::ThirdOctaveEnvelopes(const std::vector<double>& clean,
                                           const std::vector<double>& processed) {
    const std::vector<double> window = hann(kFrame);
    const std::size_t length = std::min(clean.size(), processed.size());

    // Silent frames out: energy of each windowed clean frame in dB.
    const std::size_t analysed = frameCount(length, kFrame, kHop);
    std::vector<double> energyDb(analysed);
    for (std::size_t f = 0; f < analysed; ++f) {
        double sum = 0.0;
        for (std::size_t n = 0; n < kFrame; ++n) {
            const double v = clean[f * kHop + n] * window[n];
            sum += v * v;
        }
        energyDb[f] = 20.0 * std::log10(std::sqrt(sum / kFrame) + std::numeric_limits<double>::epsilon());
    }
    const double loudest = analysed ? *std::max_element(energyDb.begin(), energyDb.end())
                                    : -std::numeric_limits<double>::infinity();
    if (analysed == 0 || loudest <= 20.0 * std::log10(std::numeric_limits<double>::epsilon()) + 1.0)
        throw MetricError(translate("la référence est silencieuse"));
    std::vector<double> keptClean;
    std::vector<double> keptProcessed;
    for (std::size_t f = 0; f < analysed; ++f) {
        if (energyDb[f] <= loudest - kDynamicRange) continue;
        const std::size_t start = kept_ * kHop;
        keptClean.resize(start + kFrame, 0.0);
        keptProcessed.resize(start + kFrame, 0.0);
        for (std::size_t n = 0; n < kFrame; ++n) {
            keptClean[start + n] += clean[f * kHop + n] * window[n];
            keptProcessed[start + n] += processed[f * kHop + n] * window[n];
        }
        ++kept_;
    }

    // One-third octave bands: bins nearest to each band's edges, the upper
    // edge's bin excluded.
    std::size_t first[kBands];
    std::size_t last[kBands];
    const std::size_t binCount = kFftSize / 2 + 1;
    auto nearestBin = [&](double hz) {
        std::size_t best = 0;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < binCount; ++k) {
            const double d = std::abs(static_cast<double>(k) * kRate / kFftSize - hz);
            if (d < bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        return best;
    };
    for (std::size_t j = 0; j < kBands; ++j) {
        const double centre = kLowestCentre * std::pow(2.0, static_cast<double>(j) / 3.0);
        first[j] = nearestBin(centre * std::pow(2.0, -1.0 / 6.0));
        last[j] = nearestBin(centre * std::pow(2.0, 1.0 / 6.0));
    }

    frames_ = frameCount(keptClean.size(), kFrame, kHop);
    clean_.assign(kBands * frames_, 0.0);
    processed_.assign(kBands * frames_, 0.0);
    Fft fft(kFftSize, Fft::Kind::RealForward);
    auto analyse = [&](const std::vector<double>& x, std::vector<double>& out) {
        for (std::size_t m = 0; m < frames_; ++m) {
            std::fill(fft.real(), fft.real() + kFftSize, 0.0);
            for (std::size_t n = 0; n < kFrame; ++n) fft.real()[n] = x[m * kHop + n] * window[n];
            fft.execute();
            for (std::size_t j = 0; j < kBands; ++j) {
                double sum = 0.0;
                for (std::size_t k = first[j]; k < last[j]; ++k) sum += std::norm(fft.bins()[k]);
                out[j * frames_ + m] = std::sqrt(sum);
            }
        }
    };
    analyse(keptClean, clean_);
    analyse(keptProcessed, processed_);
}

}  // namespace phonara
