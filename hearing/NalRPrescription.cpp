#include "hearing/NalRPrescription.h"

#include <algorithm>
#include <cmath>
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

std::vector<double> NalRPrescription::kernel(std::uint32_t rate) const {
    // About 25 ms: resolves the 250-500 Hz slope of the prescription.
    const std::size_t half = std::max<std::size_t>(16, static_cast<std::size_t>(0.0125 * rate));
    const std::size_t length = 2 * half + 1;
    // Frequency sampling on a grid four times finer than the kernel, then an
    // inverse cosine transform (the response is real and even) and a window.
    const std::size_t grid = 4 * length;
    std::vector<double> magnitude(grid / 2 + 1);
    for (std::size_t k = 0; k < magnitude.size(); ++k)
        magnitude[k] = std::pow(10.0, insertionGainDb(static_cast<double>(k) * rate / grid) / 20.0);
    std::vector<double> h(length);
    for (std::size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) - static_cast<double>(half);
        double sum = magnitude[0];
        for (std::size_t k = 1; k < magnitude.size(); ++k) {
            const double weight = (grid % 2 == 0 && k == grid / 2) ? 1.0 : 2.0;
            sum += weight * magnitude[k] * std::cos(2.0 * std::numbers::pi * k * t / grid);
        }
        const double hann = 0.5 + 0.5 * std::cos(std::numbers::pi * t / (half + 1.0));
        h[i] = sum / grid * hann;
    }
    return h;
}

Signal NalRPrescription::process(const Signal& sound) const {
    const std::vector<double> h = kernel(sound.rate() > 0 ? sound.rate() : 1);
    const std::ptrdiff_t half = static_cast<std::ptrdiff_t>(h.size() / 2);
    const std::ptrdiff_t length = sound.length();
    Signal out(sound.length(), sound.rate());
    for (std::ptrdiff_t i = 0; i < length; ++i) {
        const std::ptrdiff_t first = std::max<std::ptrdiff_t>(0, i - half);
        const std::ptrdiff_t last = std::min<std::ptrdiff_t>(length - 1, i + half);
        double sum = 0.0;
        for (std::ptrdiff_t j = first; j <= last; ++j) sum += h[static_cast<std::size_t>(i - j + half)] * sound[j];
        out[i] = sum;
    }
    return out;
}

}  // namespace phonara
