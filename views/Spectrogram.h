// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The spectrogram of a sound: short-time spectra on a regular grid of frames,
// levels in dB (see SpectrumAnalyser) from 0 Hz up to maxFrequency.
//
// Frame f is centred on sample f * hop (the sound is taken as silent outside
// its samples), so frame times start at 0 and the grid covers the whole sound.
// The model is a plain value: computed once (on any thread), then read.

#include "dsp/Signal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace phonara {

struct SpectrogramSettings {
    std::size_t windowSize = 512;   // samples (25.6 ms at 20000 Hz)
    std::size_t hop = 128;          // samples between frames
    double maxFrequency = 10000.0;  // Hz, capped at half the rate
    double floorDb = -120.0;        // levels below are stored as this
};

class Spectrogram {
public:
    Spectrogram() = default;
    // The spectrogram of `sound` at its rate. An empty sound gives no frame.
    static Spectrogram compute(const Signal& sound, const SpectrogramSettings& settings = {});

    std::size_t frameCount() const { return frames_; }
    std::size_t binCount() const { return bins_; }
    std::uint32_t rate() const { return rate_; }
    std::size_t hop() const { return hop_; }
    std::size_t windowSize() const { return windowSize_; }
    double duration() const { return duration_; }          // s, the sound's length
    double frameTime(std::size_t frame) const;              // s
    double binFrequency(std::size_t bin) const;             // Hz
    double maxFrequency() const { return maxFrequency_; }   // Hz, the top of the picture
    // Frame f's levels, binCount() values in dB from 0 Hz upwards.
    const float* frame(std::size_t f) const { return levels_.data() + f * bins_; }
    // The bin nearest to `hz` (clamped).
    std::size_t binAt(double hz) const;

private:
    std::size_t frames_ = 0;
    std::size_t bins_ = 0;
    std::uint32_t rate_ = 0;
    std::size_t hop_ = 1;
    std::size_t windowSize_ = 0;
    double duration_ = 0.0;
    double maxFrequency_ = 0.0;
    std::vector<float> levels_;
};

}  // namespace phonara
