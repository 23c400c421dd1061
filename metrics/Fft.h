// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// FFTW transforms of one size, planned once (FFTW_ESTIMATE, so the numbers do
// not depend on timing) and executed on the caller's arrays. The planner is
// made thread-safe process-wide on first use, so plans may be built on any
// thread, also while other libraries plan their own.

#include <complex>
#include <cstddef>
#include <memory>

namespace phonara {

class Fft {
public:
    enum class Kind { RealForward, RealInverse, ComplexInverse };
    // size > 0. RealForward: size reals -> size / 2 + 1 complex bins;
    // RealInverse: size / 2 + 1 bins -> size reals (unnormalised);
    // ComplexInverse: size bins -> size complex samples (unnormalised).
    Fft(std::size_t size, Kind kind);
    ~Fft();
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    std::size_t size() const { return size_; }
    // Buffers owned by the plan, aligned as FFTW wants them.
    double* real() { return real_; }
    std::complex<double>* bins() { return bins_; }
    std::complex<double>* samples() { return samples_; }
    void execute();

private:
    struct Plan;
    std::size_t size_;
    double* real_ = nullptr;
    std::complex<double>* bins_ = nullptr;
    std::complex<double>* samples_ = nullptr;
    std::unique_ptr<Plan> plan_;
};

}  // namespace phonara
