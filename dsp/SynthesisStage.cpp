// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/SynthesisStage.h"

#include "dsp/ButterworthLowPass.h"
#include "dsp/FirKernel.h"
#include "dsp/PeakNormaliser.h"
#include "dsp/PulseCarrier.h"
#include "i18n/Translate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace phonara {

namespace {

BandLayout synthesisBands(const SimParams& params) {
    const std::uint32_t m = params.n_inserted_ch.get();
    if (params.freq_shift.get()) {
        // Depth of the last inserted electrode along the array; the place
        // frequency there is the lowest the shifted bands reach.
        const double depth = static_cast<double>(m) * params.length_ci.get() /
                             static_cast<double>(params.n_chan_ci.get());
        return layOutBands(std::exp(9.21 - 0.13 * depth), SynthesisStage::kShiftTop, m);
    }
    const double lo = params.eas.get() ? params.cutoff_freq.get() : params.fMin.get();
    return layOutBands(lo, params.fMax.get(), m);
}

// sum[n] += (filter applied to u)[n] for n >= 100, a block at a time so that
// the filtered channel is never stored whole.
void addFiltered(const SineFir& filter, const Signal& u, Signal& sum) {
    constexpr std::size_t kWarmUp = FirFilter::kTaps;
    const std::size_t length = u.length();
    if (length <= kWarmUp || filter.silent()) return;
    constexpr std::size_t kBlock = 2048;
    std::array<double, kBlock> y;
    for (std::size_t n = kWarmUp; n < length; n += kBlock) {
        const std::size_t count = std::min(kBlock, length - n);
        detail::firRange(filter.taps().data(), filter.firstTap(), filter.endTap(), u.data(), n,
                         count, y.data());
        for (std::size_t i = 0; i < count; ++i) sum[n + i] += y[i];
    }
}

}  // namespace

SynthesisStage::SynthesisStage(const SimParams& params, std::uint32_t workingRate,
                               const ChannelLayout* layout)
    : bands_(layout ? layout->synthesis : synthesisBands(params)),
      workingRate_(workingRate),
      synchronization_(params.synchronization.get()),
      eas_(params.eas.get()),
      cutoff_(params.cutoff_freq.get()) {
    filters_.reserve(bands_.count());
    for (std::uint32_t i = 0; i < bands_.count(); ++i)
        filters_.emplace_back(bands_.width[i], bands_.centre[i], workingRate);
}

Signal SynthesisStage::process(const SignalBank& bank, const Signal& input,
                               NoiseGenerator& noise) const {
    const std::uint32_t length = bank.count() > 0 ? bank.channel(0).length() : input.length();
    NoiseStream stream(noise, bank.count(), length, workingRate_);
    return process(bank, input, stream);
}

Signal SynthesisStage::process(const SignalBank& bank, const Signal& input,
                               NoiseStream& noise) const {
    const std::uint32_t m = std::min(bank.count(), channelCount());
    const std::uint32_t length = bank.count() > 0 ? bank.channel(0).length() : input.length();
    const std::uint32_t rate = bank.count() > 0 ? bank.channel(0).rate() : workingRate_;
    const double s = synchronization_;
    const double noiseWeight = 1.0 - s;

    Signal sum(length, rate);
    std::vector<std::uint32_t> positions;
    std::vector<double> heights;
    for (std::uint32_t i = 0; i < m; ++i) {
        const Signal& q = bank.channel(i);
        double noiseEnergy = 0.0;  // sum of n^2 in increasing t
        Signal n = noise.next(&noiseEnergy);
        const std::size_t pulseCount = PulseCarrier::find(q, positions, heights);

        // Between the pulses the carrier p is +0, and adding +0 changes no sum.
        double pulseEnergy = 0.0;
        for (std::size_t k = 0; k < pulseCount; ++k) pulseEnergy += heights[k] * heights[k];
        // Without pulses p stays all zero: the carrier is the weighted noise.
        const double c = pulseEnergy != 0.0 ? std::sqrt(noiseEnergy / pulseEnergy) : 0.0;

        // Carrier and modulation, u[t] = q[t] (s p[t] c + (1 - s) n[t]),
        // written over the noise. Between pulses p[t] c is +0 (c is finite
        // and not negative), the value the plain product gives.
        double* u = n.data();
        const double* envelope = q.data();
        auto modulate = [&](std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t t = from; t < to; ++t)
                u[t] = envelope[t] * (s * 0.0 + noiseWeight * u[t]);
        };
        std::uint32_t t = 0;
        for (std::size_t k = 0; k < pulseCount; ++k) {
            modulate(t, positions[k]);
            t = positions[k];
            u[t] = envelope[t] * (s * (heights[k] * c) + noiseWeight * u[t]);
            ++t;
        }
        modulate(t, length);
        addFiltered(filters_[i], n, sum);
        noise.recycle(std::move(n));
    }

    const PeakNormaliser normaliser;
    normaliser.processInPlace(sum);
    if (eas_) {
        const Signal acoustic = ButterworthLowPass(2, workingRate_, cutoff_).process(input);
        const std::uint32_t shared = std::min(sum.length(), acoustic.length());
        for (std::uint32_t t = 0; t < shared; ++t) sum[t] += acoustic[t];
        normaliser.processInPlace(sum);
    }
    return sum;
}

std::optional<std::pair<double, double>> SynthesisStage::emptyRange(const SimParams& params) {
    const BandLayout bands = synthesisBands(params);
    if (bands.count() == 0) return std::nullopt;
    const double low = bands.low.front(), high = bands.high.back();
    if (low < high) return std::nullopt;
    return std::pair{low, high};
}

std::string SynthesisStage::emptyRangeWarning(const SimParams& params) {
    const auto range = emptyRange(params);
    if (!range) return {};
    return formatText(translate("La plage de synthèse est vide (de %.0f Hz à %.0f Hz) : la partie électrique du son "
                                "traité est silencieuse."),
                      range->first, range->second);
}

}  // namespace phonara
