// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics/RationalResampler.h"

#include "dsp/CpuClones.h"

#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace phonara {

namespace {

// Zeroth-order modified Bessel function of the first kind, by its power series.
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double quarter = x * x / 4.0;
    for (int k = 1; k < 200; ++k) {
        term *= quarter / (static_cast<double>(k) * static_cast<double>(k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// Eight partial sums, so that the products run as vectors.
PHONARA_CPU_CLONES double dot(const double* h, const double* x, std::size_t size) {
    double acc[8] = {};
    std::size_t k = 0;
    for (; k + 8 <= size; k += 8)
        for (std::size_t lane = 0; lane < 8; ++lane) acc[lane] += h[k + lane] * x[k + lane];
    for (; k < size; ++k) acc[0] += h[k] * x[k];
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

}  // namespace

RationalResampler::RationalResampler(std::uint32_t fromRate, std::uint32_t toRate)
    : fromRate_(fromRate), toRate_(toRate) {
    if (fromRate == 0 || toRate == 0) throw std::invalid_argument("RationalResampler: rate 0");
    const std::uint64_t g = std::gcd(fromRate, toRate);
    p_ = toRate / g;
    q_ = fromRate / g;
    if (p_ == q_) return;
    // MATLAB resample's design: N = 10 zero crossings each side of the
    // longer period, Kaiser beta = 5, cutoff at 1 / (2 max(p, q)) of the
    // upsampled rate, taps scaled to sum to p.
    const std::uint64_t pqMax = std::max(p_, q_);
    half_ = static_cast<std::size_t>(10 * pqMax);
    const std::size_t taps = 2 * half_ + 1;
    const double cutoff = 1.0 / (2.0 * static_cast<double>(pqMax));
    const double beta = 5.0;
    const double i0Beta = besselI0(beta);
    std::vector<double> h(taps);
    double sum = 0.0;
    for (std::size_t i = 0; i < taps; ++i) {
        const double t = static_cast<double>(i) - static_cast<double>(half_);
        const double arg = 2.0 * cutoff * t;
        const double sinc = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
        const double ratio = t / static_cast<double>(half_);
        const double window = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / i0Beta;
        h[i] = 2.0 * cutoff * sinc * window;
        sum += h[i];
    }
    for (double& tap : h) tap *= static_cast<double>(p_) / sum;
    // Output m, upsampled time t = m q, takes x[n] h[t - n p + half]; with
    // n counting down from its largest value, the taps step by p from the
    // phase r = (t + half) mod p. Each phase's taps are stored in reverse, so
    // that they meet x in increasing order.
    phases_.resize(p_);
    for (std::uint64_t r = 0; r < p_; ++r) {
        std::vector<double> phase;
        for (std::size_t i = r; i < taps; i += p_) phase.push_back(h[i]);
        phases_[r].assign(phase.rbegin(), phase.rend());
    }
}

std::vector<double> RationalResampler::process(const double* x, std::size_t length) const {
    if (p_ == q_) return std::vector<double>(x, x + length);
    const std::size_t outLength = static_cast<std::size_t>((length * p_ + q_ - 1) / q_);
    std::vector<double> y(outLength);
    // Outputs whose taps reach before or after x meet zeros there: those few
    // read from a copy of their stretch of x, padded with zeros; the others
    // read x itself (no copy of the whole input). The same products and sums.
    std::vector<double> edge;
    for (std::size_t m = 0; m < outLength; ++m) {
        const std::uint64_t t = m * q_ + half_;
        const std::uint64_t nMax = t / p_;  // largest n with a tap (index into x)
        const std::vector<double>& phase = phases_[t % p_];
        // Taps reversed: phase[k] meets x[nMax - (size - 1) + k].
        const auto first = static_cast<std::ptrdiff_t>(nMax) - static_cast<std::ptrdiff_t>(phase.size() - 1);
        if (first >= 0 && nMax < length) {
            y[m] = dot(phase.data(), x + first, phase.size());
            continue;
        }
        edge.assign(phase.size(), 0.0);
        for (std::size_t k = 0; k < phase.size(); ++k) {
            const std::ptrdiff_t n = first + static_cast<std::ptrdiff_t>(k);
            if (n >= 0 && static_cast<std::size_t>(n) < length) edge[k] = x[n];
        }
        y[m] = dot(phase.data(), edge.data(), phase.size());
    }
    return y;
}

Signal RationalResampler::process(const Signal& x) const {
    return Signal(process(x.data(), x.length()), toRate_);
}

}  // namespace phonara
