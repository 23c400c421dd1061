// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/AnalysisStage.h"

#include "dsp/FirKernel.h"
#include "dsp/HilbertDetector.h"
#include "dsp/RectifierDetector.h"
#include "dsp/SampleAllocator.h"
#include "dsp/StrongestChannels.h"
#include "dsp/TwoThreads.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace phonara {

AnalysisStage::AnalysisStage(const SimParams& params, std::uint32_t workingRate,
                             const ChannelLayout* layout)
    : bands_(layout ? layout->analysis
                    : layOutBands(params.eas.get() ? params.cutoff_freq.get() : params.fMin.get(),
                                  params.fMax.get(), params.n_inserted_ch.get())),
      smoother_(2, workingRate, params.rate.get() / 2.4),
      workingRate_(workingRate),
      stimulationRate_(params.rate.get()),
      nOn_(params.n_on.get()),
      length_(params.length_ci.get()),
      decay_(params.interact_decay.get()) {
    const std::uint32_t m = bands_.count();
    lambda_ = interactionFactor(m, length_, decay_);
    if (layout) {
        nOn_ = std::min(nOn_, m);
        positions_ = layout->positions;
        positions_.resize(m, positions_.empty() ? 0.0 : positions_.back());
        // An evenly spaced array weighs its neighbours by powers of one
        // factor, as the parameters' array does, with the same doubles.
        bool even = m >= 2;
        for (std::uint32_t k = 0; even && k < m; ++k)
            even = positions_[k] - positions_[0] == static_cast<double>(k) * (positions_[1] - positions_[0]);
        if (even || m < 2) {
            lambda_ = m < 2 ? 0.001 : std::exp(-(positions_[1] - positions_[0]) / decay_);
            positions_.clear();
        }
    }
    detectors_.reserve(m);
    if (params.envelopeDetection.get() == 0) {
        for (std::uint32_t i = 0; i < m; ++i)
            detectors_.push_back(
                std::make_unique<HilbertDetector>(bands_.width[i], bands_.centre[i], workingRate));
    } else {
        const auto shared = RectifierDetector::makeSmoother(workingRate);
        for (std::uint32_t i = 0; i < m; ++i)
            detectors_.push_back(std::make_unique<RectifierDetector>(
                bands_.low[i], bands_.high[i], workingRate, shared));
    }
}

SignalBank AnalysisStage::process(const Signal& sound, StimulationPattern* pattern) const {
    const std::uint32_t m = channelCount();
    SignalBank bank(m);
    // The filters are designed for the working rate whatever the sound's
    // stored rate (a converted short sound can be a few hertz off), and the
    // envelopes are at the working rate.
    Signal relabelled;
    if (sound.rate() != workingRate_) relabelled = Signal(sound.samples(), workingRate_);
    const Signal& input = sound.rate() != workingRate_ ? relabelled : sound;
    // Detection and first smoothing on two threads, two channels at a time
    // (the smoother runs both in one pass).
    const std::size_t pairs = (m + 1) / 2;
    detail::forEachOnTwoThreads(pairs, [&](std::size_t pair) {
        const auto k = static_cast<std::uint32_t>(2 * pair);
        Signal first = detectors_[k]->process(input);
        if (k + 1 < m) {
            Signal second = detectors_[k + 1]->process(input);
            smoother_.processInPlace(first, second);
            bank.setChannel(k + 1, std::move(second));
        } else {
            smoother_.processInPlace(first);
        }
        bank.setChannel(k, std::move(first));
    });
    sampleStimulation(bank, workingRate_, stimulationRate_, nOn_, pattern);
    detail::forEachOnTwoThreads(pairs, [&](std::size_t pair) {
        const auto k = static_cast<std::uint32_t>(2 * pair);
        if (k + 1 < m)
            smoother_.processInPlace(bank.channel(k), bank.channel(k + 1));
        else
            smoother_.processInPlace(bank.channel(k));
    });
    applyInteractionInPlace(bank, interactionRows());
    return bank;
}

void AnalysisStage::sampleStimulation(SignalBank& bank, std::uint32_t workingRate,
                                      double stimulationRate, std::uint32_t nOn,
                                      StimulationPattern* pattern) {
    const std::uint32_t m = bank.count();
    if (pattern) {
        *pattern = StimulationPattern{};
        pattern->channelCount = m;
        pattern->workingRate = workingRate;
    }
    if (m == 0) return;
    const std::uint32_t length = bank.channel(0).length();
    const double fs = static_cast<double>(workingRate);
    const double frames = std::floor(stimulationRate / fs * static_cast<double>(length) - 1.0);
    if (!(frames > 0.0)) return;
    const double frameSpan = fs / stimulationRate;

    std::vector<double*> channels(m);
    for (std::uint32_t k = 0; k < m; ++k) channels[k] = bank.channel(k).data();
    StrongestChannels strongest(m);
    double* values = strongest.values();

    const auto frameCount = static_cast<std::uint64_t>(frames);
    if (pattern) {
        // Frames x n_on entries at most; reserving the bound keeps a long
        // sound from reallocating while it is sampled, and the huge-page hint
        // spares it a page fault every 4 KiB (tens of megabytes at 10000 pps).
        const auto bound = std::min<std::uint64_t>(frameCount, length);
        const auto entries = bound * std::min(nOn, m);
        pattern->frameStart.reserve(bound);
        pattern->frameFirst.reserve(bound + 1);
        pattern->channel.reserve(entries);
        pattern->value.reserve(entries);
        offerHugePages(pattern->frameStart.data(), bound * sizeof(std::uint64_t));
        offerHugePages(pattern->frameFirst.data(), (bound + 1) * sizeof(std::uint64_t));
        offerHugePages(pattern->channel.data(), entries * sizeof(std::uint16_t));
        offerHugePages(pattern->value.data(), entries * sizeof(double));
        pattern->frameFirst.push_back(0);
    }
    std::uint64_t p = 0;
    for (std::uint64_t i = 0; i < frameCount && p < length; ++i) {
        const auto end = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(std::floor(static_cast<double>(i) * frameSpan)), length);

        for (std::uint32_t k = 0; k < m; ++k) values[k] = channels[k][p];
        const std::uint32_t picked = strongest.pick(nOn);
        const std::uint32_t* order = strongest.order();
        if (pattern) {
            const std::size_t first = pattern->channel.size();
            pattern->channel.resize(first + picked);
            pattern->value.resize(first + picked);
            for (std::uint32_t q = 0; q < picked; ++q) {
                pattern->channel[first + q] = static_cast<std::uint16_t>(order[q]);
                pattern->value[first + q] = values[order[q]];
            }
            pattern->frameStart.push_back(p);
            pattern->frameFirst.push_back(pattern->channel.size());
        }
        const char* marked = strongest.marked();
        for (std::uint32_t k = 0; k < m; ++k) {
            double* x = channels[k];
            if (!marked[k]) x[p] = 0.0;
            for (std::uint64_t t = p + 1; t < end; ++t) x[t] = x[p];
        }
        p = end;
    }
}

double AnalysisStage::interactionFactor(std::uint32_t channels, double length, double decay) {
    if (channels < 2) return 0.001;
    return std::exp(-(length / static_cast<double>(channels - 1)) / decay);
}

SignalBank AnalysisStage::applyInteraction(const SignalBank& bank, double lambda) {
    SignalBank out(bank.count());
    for (std::uint32_t k = 0; k < bank.count(); ++k) out.setChannel(k, bank.channel(k));
    applyInteractionInPlace(out, lambda);
    return out;
}

std::vector<double> AnalysisStage::evenInteractionRows(std::uint32_t channels, double lambda) {
    const std::uint32_t m = channels;
    if (m == 0) return {};
    std::vector<double> weight(m);
    weight[0] = 1.0;
    for (std::uint32_t k = 1; k < m; ++k) weight[k] = lambda * weight[k - 1];
    // Row j of the weights: weight[|k - j|] for every k.
    std::vector<double> rows(static_cast<std::size_t>(m) * m);
    for (std::uint32_t j = 0; j < m; ++j)
        for (std::uint32_t k = 0; k < m; ++k)
            rows[static_cast<std::size_t>(j) * m + k] = weight[k > j ? k - j : j - k];
    return rows;
}

std::vector<double> AnalysisStage::interactionRows() const {
    const std::uint32_t m = channelCount();
    if (positions_.empty()) return evenInteractionRows(m, interactionFactor());
    std::vector<double> rows(static_cast<std::size_t>(m) * m);
    for (std::uint32_t j = 0; j < m; ++j)
        for (std::uint32_t k = 0; k < m; ++k)
            rows[static_cast<std::size_t>(j) * m + k] =
                k == j ? 1.0 : std::exp(-std::fabs(positions_[k] - positions_[j]) / decay_);
    return rows;
}

void AnalysisStage::applyInteractionInPlace(SignalBank& bank, double lambda) {
    applyInteractionInPlace(bank, evenInteractionRows(bank.count(), lambda));
}

void AnalysisStage::applyInteractionInPlace(SignalBank& bank, const std::vector<double>& rows) {
    const std::uint32_t m = bank.count();
    if (m == 0) return;
    const std::uint32_t length = bank.channel(0).length();
    std::vector<double*> channels(m);
    for (std::uint32_t k = 0; k < m; ++k) channels[k] = bank.channel(k).data();

    // A block of samples of every channel is mixed into a scratch block and
    // copied back, so the bank is its own output. Every output sample is
    // summed over k in increasing order, starting from 0.
    constexpr std::size_t kBlock = 512;
    const std::size_t blocks = (length + kBlock - 1) / kBlock;
    constexpr std::size_t kGroup = 16;
    detail::forEachOnTwoThreads((blocks + kGroup - 1) / kGroup, [&](std::size_t group) {
        std::vector<double> scratch(static_cast<std::size_t>(m) * kBlock);
        const std::size_t tBegin = group * kGroup * kBlock;
        const std::size_t tEnd = std::min<std::size_t>(tBegin + kGroup * kBlock, length);
        for (std::size_t t0 = tBegin; t0 < tEnd; t0 += kBlock) {
            const std::size_t count = std::min(kBlock, tEnd - t0);
            for (std::uint32_t j = 0; j < m; ++j)
                detail::mixRange(channels.data(), rows.data() + static_cast<std::size_t>(j) * m, m,
                                 t0, count, scratch.data() + static_cast<std::size_t>(j) * kBlock);
            for (std::uint32_t j = 0; j < m; ++j)
                std::copy_n(scratch.data() + static_cast<std::size_t>(j) * kBlock, count,
                            channels[j] + t0);
        }
    });
}

}  // namespace phonara
