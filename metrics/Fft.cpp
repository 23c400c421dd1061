// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics/Fft.h"

#include <fftw3.h>

#include <mutex>
#include <stdexcept>

namespace phonara {

namespace {

void makePlannerThreadSafe() {
    static std::once_flag once;
    std::call_once(once, [] { fftw_make_planner_thread_safe(); });
}

// Also at start-up, before any thread runs: switching the planner's mode
// while another library's thread plans would itself be a race.
const bool kPlannerThreadSafeAtStart = (makePlannerThreadSafe(), true);

}  // namespace

struct Fft::Plan {
    fftw_plan plan = nullptr;
    ~Plan() {
        if (plan) fftw_destroy_plan(plan);
    }
};

Fft::Fft(std::size_t size, Kind kind) : size_(size), plan_(std::make_unique<Plan>()) {
    if (size == 0) throw std::invalid_argument("Fft: size 0");
    makePlannerThreadSafe();
    const int n = static_cast<int>(size);
    auto complexArray = [](std::size_t count) {
        return reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(count));
    };
    switch (kind) {
    case Kind::RealForward:
    case Kind::RealInverse:
        real_ = fftw_alloc_real(size);
        bins_ = complexArray(size / 2 + 1);
        plan_->plan = kind == Kind::RealForward
                          ? fftw_plan_dft_r2c_1d(n, real_, reinterpret_cast<fftw_complex*>(bins_), FFTW_ESTIMATE)
                          : fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(bins_), real_, FFTW_ESTIMATE);
        break;
    case Kind::ComplexInverse:
        bins_ = complexArray(size);
        samples_ = complexArray(size);
        plan_->plan = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(bins_),
                                       reinterpret_cast<fftw_complex*>(samples_), FFTW_BACKWARD, FFTW_ESTIMATE);
        break;
    }
    if (!plan_->plan || (!real_ && kind != Kind::ComplexInverse) || !bins_) {
        fftw_free(real_);
        fftw_free(bins_);
        fftw_free(samples_);
        throw std::bad_alloc();
    }
}

Fft::~Fft() {
    plan_.reset();
    fftw_free(real_);
    fftw_free(bins_);
    fftw_free(samples_);
}

void Fft::execute() { fftw_execute(plan_->plan); }

}  // namespace phonara
