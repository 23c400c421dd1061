// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics/Stoi.h"

#include "i18n/Translate.h"
#include "metrics/MetricError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace phonara::stoi {

namespace {

constexpr double kEps = std::numeric_limits<double>::epsilon();

void requireSegment(const ThirdOctaveEnvelopes& e) {
    if (e.frames() < kSegment)
        throw MetricError(formatText(translate("trop peu de parole : %s trames restent une fois les silences retirés, il en "
                                               "faut au moins %s (384 ms)"),
                                     std::to_string(e.frames()).c_str(), std::to_string(kSegment).c_str()));
}

// Zero mean and unit norm, in place; a constant vector becomes all zeros.
template <typename Get>
void normalise(std::size_t count, Get at) {
    double mean = 0.0;
    for (std::size_t i = 0; i < count; ++i) mean += at(i);
    mean /= static_cast<double>(count);
    double norm = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        at(i) -= mean;
        norm += at(i) * at(i);
    }
    norm = std::sqrt(norm) + kEps;
    for (std::size_t i = 0; i < count; ++i) at(i) /= norm;
}

}  // namespace

double fromEnvelopes(const ThirdOctaveEnvelopes& e) {
    requireSegment(e);
    const std::size_t frames = e.frames();
    const std::size_t bands = ThirdOctaveEnvelopes::kBands;
    const double clipFactor = 1.0 + std::pow(10.0, -kBeta / 20.0);
    double total = 0.0;
    std::array<double, kSegment> x{};
    std::array<double, kSegment> y{};
    for (std::size_t j = 0; j < bands; ++j) {
        const double* cleanBand = e.clean().data() + j * frames;
        const double* processedBand = e.processed().data() + j * frames;
        for (std::size_t end = kSegment; end <= frames; ++end) {
            const std::size_t start = end - kSegment;
            double cleanEnergy = 0.0;
            double processedEnergy = 0.0;
            for (std::size_t n = 0; n < kSegment; ++n) {
                cleanEnergy += cleanBand[start + n] * cleanBand[start + n];
                processedEnergy += processedBand[start + n] * processedBand[start + n];
            }
            const double alpha = std::sqrt(cleanEnergy) / (std::sqrt(processedEnergy) + kEps);
            for (std::size_t n = 0; n < kSegment; ++n) {
                x[n] = cleanBand[start + n];
                y[n] = std::min(alpha * processedBand[start + n], clipFactor * x[n]);
            }
            normalise(kSegment, [&](std::size_t i) -> double& { return x[i]; });
            normalise(kSegment, [&](std::size_t i) -> double& { return y[i]; });
            double correlation = 0.0;
            for (std::size_t n = 0; n < kSegment; ++n) correlation += x[n] * y[n];
            total += correlation;
        }
    }
    return total / static_cast<double>(bands * (frames - kSegment + 1));
}

double extendedFromEnvelopes(const ThirdOctaveEnvelopes& e) {
    requireSegment(e);
    const std::size_t frames = e.frames();
    constexpr std::size_t bands = ThirdOctaveEnvelopes::kBands;
    std::array<double, bands * kSegment> x{};  // [j * kSegment + n]
    std::array<double, bands * kSegment> y{};
    double total = 0.0;
    for (std::size_t end = kSegment; end <= frames; ++end) {
        const std::size_t start = end - kSegment;
        for (std::size_t j = 0; j < bands; ++j)
            for (std::size_t n = 0; n < kSegment; ++n) {
                x[j * kSegment + n] = e.clean()[j * frames + start + n];
                y[j * kSegment + n] = e.processed()[j * frames + start + n];
            }
        for (auto* m : {&x, &y}) {
            for (std::size_t j = 0; j < bands; ++j)
                normalise(kSegment, [&](std::size_t i) -> double& { return (*m)[j * kSegment + i]; });
            for (std::size_t n = 0; n < kSegment; ++n)
                normalise(bands, [&](std::size_t i) -> double& { return (*m)[i * kSegment + n]; });
        }
        double sum = 0.0;
        for (std::size_t i = 0; i < bands * kSegment; ++i) sum += x[i] * y[i];
        total += sum / static_cast<double>(kSegment);
    }
    return total / static_cast<double>(frames - kSegment + 1);
}

}  // namespace phonara::stoi
