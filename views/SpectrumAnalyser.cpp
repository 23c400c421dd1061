// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/SpectrumAnalyser.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace phonara {

namespace {

// FFTW's planner keeps global state: only its execute functions are thread-safe.
std::mutex& plannerMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

struct SpectrumAnalyser::Plan {
    double* in = nullptr;
    fftw_complex* out = nullptr;
    fftw_plan plan = nullptr;

    explicit Plan(std::size_t size) {
        std::lock_guard<std::mutex> lock(plannerMutex());
        in = fftw_alloc_real(size);
        out = fftw_alloc_complex(size / 2 + 1);
        plan = fftw_plan_dft_r2c_1d(static_cast<int>(size), in, out, FFTW_ESTIMATE);
    }
    ~Plan() {
        std::lock_guard<std::mutex> lock(plannerMutex());
        fftw_destroy_plan(plan);
        fftw_free(out);
        fftw_free(in);
    }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
};

SpectrumAnalyser::SpectrumAnalyser(std::size_t size)
    : size_(std::max<std::size_t>(2, size & ~std::size_t{1})), window_(size_), plan_(std::make_unique<Plan>(size_)) {
    double sum = 0.0;
    for (std::size_t i = 0; i < size_; ++i) {
        // Periodic Hann: the frames overlap-add to a constant.
        window_[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) /
                                          static_cast<double>(size_));
        sum += window_[i];
    }
    gain_ = 2.0 / sum;
}

SpectrumAnalyser::~SpectrumAnalyser() = default;

void SpectrumAnalyser::levelsDb(const double* frame, float* out, std::size_t bins, double floorDb) const {
    for (std::size_t i = 0; i < size_; ++i) plan_->in[i] = frame[i] * window_[i];
    fftw_execute(plan_->plan);
    bins = std::min(bins, binCount());
    // 10 log10 of the power saves a square root per bin.
    const double floorPower = std::pow(10.0, floorDb / 10.0);
    const double g2 = gain_ * gain_;
    for (std::size_t b = 0; b < bins; ++b) {
        const double re = plan_->out[b][0];
        const double im = plan_->out[b][1];
        const double power = std::max((re * re + im * im) * g2, floorPower);
        out[b] = static_cast<float>(10.0 * std::log10(power));
    }
}

}  // namespace phonara
