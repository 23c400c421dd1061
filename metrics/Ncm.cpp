// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics/Ncm.h"

#include "i18n/Translate.h"
#include "metrics/Fft.h"
#include "metrics/MetricError.h"
#include "metrics/RationalResampler.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>

namespace phonara::ncm {

namespace {

// Greenwood (1961): position x in mm from the apex of a 35 mm cochlea.
constexpr double kGreenwoodA = 165.0;
constexpr double kGreenwoodAlpha = 2.1;
constexpr double kCochleaLength = 35.0;
constexpr double kGreenwoodK = 1.0;
constexpr double kLowestEdge = 300.0;
constexpr double kHighestEdge = kRate / 2.0 - 600.0;
constexpr int kButterworthOrder = 4;
constexpr double kSnrLimit = 15.0;  // dB

double position(double hz) {
    return kCochleaLength / kGreenwoodAlpha * std::log10(hz / kGreenwoodA + kGreenwoodK);
}
double frequency(double mm) {
    return kGreenwoodA * (std::pow(10.0, kGreenwoodAlpha * mm / kCochleaLength) - kGreenwoodK);
}

// ANSI S3.5-1997, table B.1: critical-band centres (Hz) and band importance
// for average speech.
constexpr std::array<double, 21> kAnsiCentres{150,  250,  350,  450,  570,  700,  840,
                                              1000, 1170, 1370, 1600, 1850, 2150, 2500,
                                              2900, 3400, 4000, 4800, 5800, 7000, 8500};
constexpr std::array<double, 21> kAnsiImportance{
    0.0192, 0.0312, 0.0926, 0.1031, 0.0735, 0.0611, 0.0495, 0.0440, 0.0440, 0.0490, 0.0486,
    0.0493, 0.0490, 0.0547, 0.0555, 0.0493, 0.0359, 0.0387, 0.0256, 0.0219, 0.0043};

// Frequency response of the digital Butterworth band-pass that the bilinear
// transform with prewarped edges makes from the analog prototype (the usual
// design, e.g. MATLAB's butter), at a frequency whose prewarped value is
// `warped` = tan(pi f / rate): the analog prototype at the low-pass to
// band-pass substitute S = (s^2 + wl wh) / (s (wh - wl)), s = j warped. On
// the imaginary axis S = j v with v real, and the fourth-order Butterworth
// polynomial S^4 + c1 S^3 + c2 S^2 + c1 S + 1 (c1 = 2.6131259, c2 =
// 3.4142136) at S = j v is (v^4 - c2 v^2 + 1) + j (c1 v - c1 v^3).
std::complex<double> bandPassResponse(double warped, double wl, double wh) {
    static_assert(kButterworthOrder == 4);
    const double c1 = 2.0 * (std::cos(std::numbers::pi / 8.0) + std::cos(3.0 * std::numbers::pi / 8.0));
    const double c2 = 2.0 + std::sqrt(2.0);
    const double v = (warped * warped - wl * wh) / (warped * (wh - wl));
    const double v2 = v * v;
    const double re = v2 * v2 - c2 * v2 + 1.0;
    const double im = c1 * v - c1 * v2 * v;
    const double magnitude2 = re * re + im * im;
    return {re / magnitude2, -im / magnitude2};
}

// Hilbert envelopes of one sound in every band, at kEnvelopeRate.
//
// The filtering runs by overlap-save in blocks of kBlock samples, each
// block's first kOverlap outputs discarded: the filters' responses have
// decayed by far more than 100 dB after kOverlap samples (the narrowest
// band's slowest pole decays with a time constant of about 12 ms), so every
// kept output is that of the recursive filter started at rest. In each
// block the band's analytic signal is shifted to 0 Hz and decimated by a
// power of two, so that its magnitude, the envelope, comes from a small
// inverse transform: the decimated rate spans four bandwidths or more around
// the band's centre, beyond which the filter is below -48 dB.
class EnvelopeBank {
public:
    static constexpr std::size_t kBlock = 16384;
    static constexpr std::size_t kOverlap = 4096;
    static constexpr std::size_t kStep = kBlock - kOverlap;

    explicit EnvelopeBank(std::size_t length) : length_(length) {
        envelopeLength_ = (length * kEnvelopeRate + kRate - 1) / kRate;
        const double binHz = static_cast<double>(kRate) / static_cast<double>(kBlock);
        for (const auto& edges : bandEdges()) {
            const double low = edges[0];
            const double high = edges[1];
            Band band;
            while (kRate % (band.decimation * 2) == 0 && kOverlap % (band.decimation * 2) == 0 &&
                   kRate / static_cast<double>(band.decimation * 2) >= std::max(4.0 * (high - low), 128.0))
                band.decimation *= 2;
            const std::size_t m = kBlock / band.decimation;
            const auto centre = static_cast<std::ptrdiff_t>(std::lround((low + high) / 2.0 / binHz));
            const auto half = static_cast<std::ptrdiff_t>(m / 2);
            band.first = std::max<std::ptrdiff_t>(1, centre - half);
            const std::ptrdiff_t end = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(kBlock / 2), centre + half);
            band.firstSlot = static_cast<std::size_t>(band.first - centre + static_cast<std::ptrdiff_t>(m)) % m;
            const double wl = std::tan(std::numbers::pi * low / kRate);
            const double wh = std::tan(std::numbers::pi * high / kRate);
            // Twice the response: the analytic signal keeps the positive
            // frequencies only, doubled. Divided by the block size, which
            // the unnormalised inverse transform multiplies by.
            for (std::ptrdiff_t k = band.first; k < end; ++k) {
                const double warped = std::tan(std::numbers::pi * static_cast<double>(k) * binHz / kRate);
                band.response.push_back(2.0 * bandPassResponse(warped, wl, wh) / static_cast<double>(kBlock));
            }
            bands_.push_back(std::move(band));
        }
    }

    std::vector<std::vector<double>> envelopes(const std::vector<double>& x) const {
        Fft forward(kBlock, Fft::Kind::RealForward);
        std::vector<std::unique_ptr<Fft>> inverses;
        std::vector<std::vector<double>> magnitudes;
        for (const Band& band : bands_) {
            inverses.push_back(std::make_unique<Fft>(kBlock / band.decimation, Fft::Kind::ComplexInverse));
            magnitudes.emplace_back((length_ + band.decimation - 1) / band.decimation, 0.0);
        }
        // Block b covers samples [b kStep - kOverlap, b kStep + kStep) and keeps its last kStep outputs.
        for (std::size_t keptStart = 0; keptStart < length_; keptStart += kStep) {
            const auto blockStart = static_cast<std::ptrdiff_t>(keptStart) - static_cast<std::ptrdiff_t>(kOverlap);
            for (std::size_t n = 0; n < kBlock; ++n) {
                const std::ptrdiff_t i = blockStart + static_cast<std::ptrdiff_t>(n);
                forward.real()[n] = i >= 0 && i < static_cast<std::ptrdiff_t>(length_) ? x[static_cast<std::size_t>(i)] : 0.0;
            }
            forward.execute();
            const std::complex<double>* spectrum = forward.bins();
            for (std::size_t b = 0; b < bands_.size(); ++b) {
                const Band& band = bands_[b];
                Fft& inverse = *inverses[b];
                const std::size_t m = inverse.size();
                std::fill(inverse.bins(), inverse.bins() + m, std::complex<double>{});
                std::size_t slot = band.firstSlot;
                for (std::size_t i = 0; i < band.response.size(); ++i) {
                    inverse.bins()[slot] = band.response[i] * spectrum[static_cast<std::size_t>(band.first) + i];
                    if (++slot == m) slot = 0;
                }
                inverse.execute();
                std::vector<double>& out = magnitudes[b];
                const std::size_t skip = kOverlap / band.decimation;
                const std::size_t firstOut = keptStart / band.decimation;
                for (std::size_t i = skip; i < m && firstOut + (i - skip) < out.size(); ++i) {
                    const std::complex<double> z = inverse.samples()[i];
                    out[firstOut + (i - skip)] = std::sqrt(z.real() * z.real() + z.imag() * z.imag());
                }
            }
        }
        std::vector<std::vector<double>> out;
        for (std::size_t b = 0; b < bands_.size(); ++b) {
            const RationalResampler down(static_cast<std::uint32_t>(kRate / bands_[b].decimation), kEnvelopeRate);
            std::vector<double> envelope = down.process(magnitudes[b].data(), magnitudes[b].size());
            envelope.resize(envelopeLength_, 0.0);
            out.push_back(std::move(envelope));
        }
        return out;
    }

    std::size_t envelopeLength() const { return envelopeLength_; }

private:
    struct Band {
        std::size_t decimation = 1;
        std::ptrdiff_t first = 1;   // first bin of the block's spectrum kept
        std::size_t firstSlot = 0;  // where it goes in the decimated spectrum
        std::vector<std::complex<double>> response;  // 2 H / kBlock at the bins kept
    };
    std::size_t length_;
    std::size_t envelopeLength_;
    std::vector<Band> bands_;
};

}  // namespace

std::vector<std::array<double, 2>> bandEdges() {
    const double low = position(kLowestEdge);
    const double step = (position(kHighestEdge) - low) / kBands;
    std::vector<std::array<double, 2>> edges(kBands);
    for (std::size_t b = 0; b < kBands; ++b)
        edges[b] = {b == 0 ? kLowestEdge : frequency(low + step * static_cast<double>(b)),
                    b + 1 == kBands ? kHighestEdge : frequency(low + step * static_cast<double>(b + 1))};
    return edges;
}

std::vector<double> bandWeights() {
    std::vector<double> weights;
    for (const auto& edges : bandEdges()) {
        const double centre = (edges[0] + edges[1]) / 2.0;
        std::size_t i = 1;
        while (i + 1 < kAnsiCentres.size() && kAnsiCentres[i] < centre) ++i;
        const double t = (centre - kAnsiCentres[i - 1]) / (kAnsiCentres[i] - kAnsiCentres[i - 1]);
        weights.push_back(kAnsiImportance[i - 1] + t * (kAnsiImportance[i] - kAnsiImportance[i - 1]));
    }
    return weights;
}

double score(const std::vector<double>& clean, const std::vector<double>& processed) {
    const std::size_t length = std::min(clean.size(), processed.size());
    const EnvelopeBank bank(length);
    if (bank.envelopeLength() < kMinimumEnvelope)
        throw MetricError(formatText(translate("sons trop courts pour le NCM : %s ms, il en faut au moins %s ms"),
                                     std::to_string(length * 1000 / kRate).c_str(),
                                     std::to_string(kMinimumEnvelope * 1000 / kEnvelopeRate).c_str()));
    const auto x = bank.envelopes(clean);
    const auto y = bank.envelopes(processed);
    const std::vector<double> weights = bandWeights();
    double weighted = 0.0;
    double weightSum = 0.0;
    for (std::size_t b = 0; b < kBands; ++b) {
        const std::size_t n = x[b].size();
        double mx = 0.0, my = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            mx += x[b][i];
            my += y[b][i];
        }
        mx /= static_cast<double>(n);
        my /= static_cast<double>(n);
        double sxx = 0.0, syy = 0.0, sxy = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double dx = x[b][i] - mx;
            const double dy = y[b][i] - my;
            sxx += dx * dx;
            syy += dy * dy;
            sxy += dx * dy;
        }
        // A band without modulation in either sound transmits nothing.
        const double r2 = sxx > 0.0 && syy > 0.0 ? std::clamp(sxy * sxy / (sxx * syy), 0.0, 1.0) : 0.0;
        double snr = r2 >= 1.0 ? kSnrLimit : r2 <= 0.0 ? -kSnrLimit : 10.0 * std::log10(r2 / (1.0 - r2));
        snr = std::clamp(snr, -kSnrLimit, kSnrLimit);
        weighted += weights[b] * (snr + kSnrLimit) / (2.0 * kSnrLimit);
        weightSum += weights[b];
    }
    return weighted / weightSum;
}

}  // namespace phonara::ncm
