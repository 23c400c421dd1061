// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing/NalRPrescription.h"

#include "hearing/FftwLock.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <type_traits>
#include <numbers>

namespace phonara {

std::array<double, 9> nalRInsertionGainsDb(const Audiogram& audiogram) {
    static constexpr std::array<double, 9> kCorrection = {-17, -8, -3, 1, 1, -1, -2, -2, -2};
    const double x =
        0.15 * (audiogram.thresholdDbHl(500) + audiogram.thresholdDbHl(1000) + audiogram.thresholdDbHl(2000)) / 3.0;
    std::array<double, 9> gains{};
    for (std::size_t i = 0; i < gains.size(); ++i)
        gains[i] = x + 0.31 * audiogram.thresholdDbHl(NalRPrescription::kFrequenciesHz[i]) + kCorrection[i];
    return gains;
}

NalRPrescription::NalRPrescription(const Audiogram& audiogram) : gains_(nalRInsertionGainsDb(audiogram)) {
    for (double& g : gains_) g = std::max(g, 0.0);
}

double NalRPrescription::insertionGainDb(double frequencyHz) const {
    const auto& f = kFrequenciesHz;
    if (!(frequencyHz > f.front())) return gains_.front();
    if (frequencyHz >= f.back()) return gains_.back();
    std::size_t i = 1;
    while (f[i] < frequencyHz) ++i;
    const double t = std::log(frequencyHz / f[i - 1]) / std::log(f[i] / f[i - 1]);
    return gains_[i - 1] + t * (gains_[i] - gains_[i - 1]);
}

namespace {

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
template <class T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

struct PlanDestroy {
    void operator()(fftw_plan p) const {
        std::lock_guard lock(fftwPlannerMutex());
        fftw_destroy_plan(p);
    }
};
using Plan = std::unique_ptr<std::remove_pointer_t<fftw_plan>, PlanDestroy>;

Plan planForward(int n, double* in, fftw_complex* out) {
    std::lock_guard lock(fftwPlannerMutex());
    return Plan(fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE));
}

Plan planBackward(int n, fftw_complex* in, double* out) {
    std::lock_guard lock(fftwPlannerMutex());
    return Plan(fftw_plan_dft_c2r_1d(n, in, out, FFTW_ESTIMATE));
}

}  // namespace

std::vector<double> NalRPrescription::kernel(std::uint32_t rate) const {
    // About 25 ms: resolves the 250-500 Hz slope of the prescription.
    const std::size_t half = std::max<std::size_t>(16, static_cast<std::size_t>(0.0125 * rate));
    const std::size_t length = 2 * half + 1;
    // Frequency sampling on a grid four times finer than the kernel; the
    // response is real and even, so its inverse transform is too. Then a
    // Hann window over the kernel's span.
    const std::size_t grid = 4 * length;
    const std::size_t bins = grid / 2 + 1;
    FftwBuffer<fftw_complex> spectrum(fftw_alloc_complex(bins));
    FftwBuffer<double> impulse(fftw_alloc_real(grid));
    for (std::size_t k = 0; k < bins; ++k) {
        spectrum[k][0] = std::pow(10.0, insertionGainDb(static_cast<double>(k) * rate / grid) / 20.0);
        spectrum[k][1] = 0.0;
    }
    const Plan backward = planBackward(static_cast<int>(grid), spectrum.get(), impulse.get());
    fftw_execute(backward.get());
    std::vector<double> h(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) - static_cast<double>(half);
        const std::size_t wrapped = (i + grid - half) % grid;
        const double hann = 0.5 + 0.5 * std::cos(std::numbers::pi * t / (half + 1.0));
        h[i] = impulse[wrapped] / static_cast<double>(grid) * hann;
    }
    return h;
}

// Overlap-add FFT convolution, then the kernel's half length dropped from the
// front so that the output lines up with the input.
Signal NalRPrescription::process(const Signal& sound) const {
    Signal out(sound.length(), sound.rate());
    if (sound.length() == 0) return out;
    const std::vector<double> h = kernel(sound.rate() > 0 ? sound.rate() : 1);
    const std::size_t taps = h.size(), half = taps / 2, length = sound.length();
    std::size_t fft = 256;
    while (fft < 4 * taps) fft *= 2;
    const std::size_t block = fft - taps + 1, bins = fft / 2 + 1;

    FftwBuffer<double> time(fftw_alloc_real(fft));
    FftwBuffer<fftw_complex> spectrum(fftw_alloc_complex(bins));
    const Plan forward = planForward(static_cast<int>(fft), time.get(), spectrum.get());
    const Plan backward = planBackward(static_cast<int>(fft), spectrum.get(), time.get());

    std::fill(time.get(), time.get() + fft, 0.0);
    std::copy(h.begin(), h.end(), time.get());
    fftw_execute(forward.get());
    std::vector<std::complex<double>> response(bins);
    for (std::size_t k = 0; k < bins; ++k)
        response[k] = std::complex<double>(spectrum[k][0], spectrum[k][1]) / static_cast<double>(fft);

    std::vector<double> full(length + fft, 0.0);
    for (std::size_t start = 0; start < length; start += block) {
        const std::size_t count = std::min(block, length - start);
        std::fill(time.get(), time.get() + fft, 0.0);
        std::copy(sound.data() + start, sound.data() + start + count, time.get());
        fftw_execute(forward.get());
        for (std::size_t k = 0; k < bins; ++k) {
            const auto y = std::complex<double>(spectrum[k][0], spectrum[k][1]) * response[k];
            spectrum[k][0] = y.real();
            spectrum[k][1] = y.imag();
        }
        fftw_execute(backward.get());
        for (std::size_t i = 0; i < count + taps - 1; ++i) full[start + i] += time[i];
    }
    for (std::size_t i = 0; i < length; ++i) out[i] = full[i + half];
    return out;
}

}  // namespace phonara
