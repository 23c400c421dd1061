#include "dsp/SynthesisStage.h"

#include "dsp/ButterworthLowPass.h"
#include "dsp/FirKernel.h"
#include "dsp/PeakNormaliser.h"
#include "dsp/PulseCarrier.h"

#include <algorithm>
#include <array>
#include <cmath>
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

SynthesisStage::SynthesisStage(const SimParams& params, std::uint32_t workingRate)
    : bands_(synthesisBands(params)),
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
    Signal p(length, rate);  // the pulses, then the modulated carrier; reused by every channel
    std::vector<std::uint32_t> marks;
    for (std::uint32_t i = 0; i < m; ++i) {
        const Signal& q = bank.channel(i);
        double noiseEnergy = 0.0;  // sum of n^2 in increasing t
        Signal n = noise.next(&noiseEnergy);
        const std::size_t pulseCount = PulseCarrier::fill(q, p.data(), marks);

        // Between the pulses p is +0, and adding +0 changes no sum.
        double pulseEnergy = 0.0;
        for (std::size_t k = 0; k < pulseCount; ++k) pulseEnergy += p[marks[k]] * p[marks[k]];
        // Without pulses the carrier is the weighted noise alone.
        const bool scalePulses = pulseEnergy != 0.0;
        const double c = scalePulses ? std::sqrt(noiseEnergy / pulseEnergy) : 0.0;

        // Carrier and modulation, written over the pulses.
        Signal& u = p;
        for (std::uint32_t t = 0; t < length; ++t) {
            const double pulse = scalePulses ? p[t] * c : p[t];
            u[t] = q[t] * (s * pulse + noiseWeight * n[t]);
        }
        addFiltered(filters_[i], u, sum);
        noise.recycle(std::move(n));
    }
    p = Signal();

    const PeakNormaliser normaliser;
    Signal out = normaliser.process(sum);
    if (eas_) {
        sum = Signal();
        const Signal acoustic = ButterworthLowPass(2, workingRate_, cutoff_).process(input);
        const std::uint32_t shared = std::min(out.length(), acoustic.length());
        for (std::uint32_t t = 0; t < shared; ++t) out[t] += acoustic[t];
        out = normaliser.process(out);
    }
    return out;
}

}  // namespace phonara
