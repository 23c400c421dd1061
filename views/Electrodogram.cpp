// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/Electrodogram.h"

#include <algorithm>
#include <cmath>

namespace phonara {

Electrodogram::Electrodogram(std::shared_ptr<const StimulationPattern> pattern, std::uint32_t binSamples)
    : pattern_(std::move(pattern)), binSamples_(std::max<std::uint32_t>(1, binSamples)) {
    const StimulationPattern& p = *pattern_;
    const std::size_t frames = p.frameCount();
    if (frames == 0 || p.channelCount == 0) return;
    binCount_ = static_cast<std::size_t>(p.frameStart.back() / binSamples_) + 1;
    bins_.assign(binCount_ * p.channelCount, 0.0f);
    for (std::size_t f = 0; f < frames; ++f) {
        const std::size_t bin = static_cast<std::size_t>(p.frameStart[f] / binSamples_);
        for (std::uint64_t e = p.frameFirst[f]; e < p.frameFirst[f + 1]; ++e) {
            const std::uint16_t k = p.channel[e];
            if (k >= p.channelCount) continue;
            const auto v = static_cast<float>(std::max(p.value[e], 0.0));
            float& slot = bins_[k * binCount_ + bin];
            slot = std::max(slot, v);
            peak_ = std::max(peak_, static_cast<double>(v));
        }
    }
}

std::vector<float> Electrodogram::columnPeaks(double begin, double end, std::size_t columns) const {
    const std::uint32_t m = channelCount();
    std::vector<float> out(static_cast<std::size_t>(m) * columns, 0.0f);
    if (!pattern_ || columns == 0 || !(end > begin) || pattern_->frameCount() == 0) return out;
    const StimulationPattern& p = *pattern_;
    const double rate = static_cast<double>(p.workingRate ? p.workingRate : 1);
    const double samplesPerColumn = (end - begin) * rate / static_cast<double>(columns);
    const double startSample = begin * rate;
    // The column holding sample t, or columns when outside.
    auto columnOf = [&](double t) -> std::size_t {
        const double c = std::floor((t - startSample) / samplesPerColumn);
        if (c < 0.0 || c >= static_cast<double>(columns)) return columns;
        return static_cast<std::size_t>(c);
    };

    if (samplesPerColumn >= 8.0 * binSamples_) {
        // Zoomed out: each bin goes to the column holding its first sample.
        const double firstBin = std::max(0.0, std::floor(startSample / binSamples_));
        const double lastBin = std::min(static_cast<double>(binCount_), std::ceil(end * rate / binSamples_) + 1);
        for (auto b = static_cast<std::size_t>(firstBin); static_cast<double>(b) < lastBin; ++b) {
            const std::size_t c = columnOf(static_cast<double>(b) * binSamples_);
            if (c == columns) continue;
            for (std::uint32_t k = 0; k < m; ++k) {
                float& slot = out[k * columns + c];
                slot = std::max(slot, bins_[k * binCount_ + b]);
            }
        }
        return out;
    }
    // Zoomed in: the frames of the span themselves.
    const auto firstSample = static_cast<std::uint64_t>(std::max(0.0, std::floor(startSample)));
    auto f = static_cast<std::size_t>(
        std::lower_bound(p.frameStart.begin(), p.frameStart.end(), firstSample) - p.frameStart.begin());
    for (; f < p.frameCount(); ++f) {
        const std::size_t c = columnOf(static_cast<double>(p.frameStart[f]));
        if (c == columns) {
            if (static_cast<double>(p.frameStart[f]) >= end * rate) break;
            continue;
        }
        for (std::uint64_t e = p.frameFirst[f]; e < p.frameFirst[f + 1]; ++e) {
            if (p.channel[e] >= m) continue;
            float& slot = out[p.channel[e] * columns + c];
            slot = std::max(slot, static_cast<float>(std::max(p.value[e], 0.0)));
        }
    }
    return out;
}

}  // namespace phonara
