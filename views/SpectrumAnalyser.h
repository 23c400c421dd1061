// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The short-time spectrum of one frame of samples: a Hann window and a real
// FFT (FFTW), both set up once at construction and reused for every frame.
//
// Levels are in dB relative to a full-scale sine: a sine of amplitude 1 whose
// frequency falls on a bin reads 0 dB there. The analyser is not shared
// between threads; each thread builds its own (planning is serialised inside).

#include <cstddef>
#include <memory>
#include <vector>

namespace phonara {

class SpectrumAnalyser {
public:
    // `size` samples per frame (>= 2, even).
    explicit SpectrumAnalyser(std::size_t size);
    ~SpectrumAnalyser();
    SpectrumAnalyser(const SpectrumAnalyser&) = delete;
    SpectrumAnalyser& operator=(const SpectrumAnalyser&) = delete;

    std::size_t size() const { return size_; }
    // size / 2 + 1 bins, bin b at b * rate / size Hz.
    std::size_t binCount() const { return size_ / 2 + 1; }

    // Windows `size` samples from `frame` and writes the first `bins` levels
    // (at most binCount()) to `out`, each at least `floorDb`.
    void levelsDb(const double* frame, float* out, std::size_t bins, double floorDb) const;

private:
    struct Plan;
    std::size_t size_;
    std::vector<double> window_;
    double gain_;  // turns |X| into the amplitude of a bin-centred sine
    std::unique_ptr<Plan> plan_;
};

}  // namespace phonara
