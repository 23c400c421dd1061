// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/Spectrogram.h"

#include "views/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace phonara {

Spectrogram Spectrogram::compute(const Signal& sound, const SpectrogramSettings& settings) {
    Spectrogram s;
    s.rate_ = sound.rate() > 0 ? sound.rate() : 1;
    s.hop_ = std::max<std::size_t>(1, settings.hop);
    const SpectrumAnalyser probe(settings.windowSize);
    s.windowSize_ = probe.size();
    const double rate = static_cast<double>(s.rate_);
    s.maxFrequency_ = std::min(settings.maxFrequency, rate / 2.0);
    s.bins_ = std::min(probe.binCount(),
                       static_cast<std::size_t>(std::floor(s.maxFrequency_ * s.windowSize_ / rate)) + 1);
    const std::size_t length = sound.length();
    s.duration_ = static_cast<double>(length) / rate;
    s.frames_ = length == 0 ? 0 : (length - 1) / s.hop_ + 1;
    s.levels_.resize(s.frames_ * s.bins_);

    // Two halves on two threads, each with its own analyser and a padded copy
    // of its part of the sound, so the edge frames need no special case.
    const std::size_t half = s.windowSize_ / 2;
    auto run = [&](std::size_t f0, std::size_t f1) {
        if (f0 >= f1) return;
        const SpectrumAnalyser analyser(s.windowSize_);
        const std::size_t first = f0 * s.hop_;
        const std::size_t last = (f1 - 1) * s.hop_;
        std::vector<double> padded(last - first + s.windowSize_, 0.0);
        // padded[i] is sample first - half + i.
        for (std::size_t i = 0; i < padded.size(); ++i) {
            const std::ptrdiff_t t = static_cast<std::ptrdiff_t>(first + i) - static_cast<std::ptrdiff_t>(half);
            if (t >= 0 && static_cast<std::size_t>(t) < length) padded[i] = sound[static_cast<std::uint32_t>(t)];
        }
        for (std::size_t f = f0; f < f1; ++f)
            analyser.levelsDb(padded.data() + (f - f0) * s.hop_, s.levels_.data() + f * s.bins_, s.bins_,
                              settings.floorDb);
    };
    const std::size_t middle = s.frames_ / 2;
    if (s.frames_ < 64) {
        run(0, s.frames_);
    } else {
        std::jthread other(run, middle, s.frames_);
        run(0, middle);
    }
    return s;
}

double Spectrogram::frameTime(std::size_t frame) const {
    return static_cast<double>(frame * hop_) / static_cast<double>(rate_);
}

double Spectrogram::binFrequency(std::size_t bin) const {
    return static_cast<double>(bin) * static_cast<double>(rate_) / static_cast<double>(windowSize_);
}

std::size_t Spectrogram::binAt(double hz) const {
    if (bins_ == 0) return 0;
    const double b = std::round(hz * static_cast<double>(windowSize_) / static_cast<double>(rate_));
    return static_cast<std::size_t>(std::clamp(b, 0.0, static_cast<double>(bins_ - 1)));
}

}  // namespace phonara
