#include "dsp/AnalysisStage.h"

#include "dsp/FirKernel.h"
#include "dsp/HilbertDetector.h"
#include "dsp/RectifierDetector.h"
#include "dsp/TwoThreads.h"

#include <algorithm>
#include <cmath>

namespace phonara {

namespace {

// The n-of-m search: values at or below it never count as a channel's value,
// and the first pick may take anything below it.
constexpr double kFloor = -1e30;
constexpr double kCeiling = 1e30;

}  // namespace

AnalysisStage::AnalysisStage(const SimParams& params, std::uint32_t workingRate)
    : bands_(layOutBands(params.eas.get() ? params.cutoff_freq.get() : params.fMin.get(),
                         params.fMax.get(), params.n_inserted_ch.get())),
      smoother_(2, workingRate, params.rate.get() / 2.4),
      workingRate_(workingRate),
      stimulationRate_(params.rate.get()),
      nOn_(params.n_on.get()),
      length_(params.length_ci.get()),
      decay_(params.interact_decay.get()) {
    const std::uint32_t m = bands_.count();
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

SignalBank AnalysisStage::process(const Signal& input) const {
    const std::uint32_t m = channelCount();
    SignalBank bank(m);
    // Detection and first smoothing, channel by channel on two threads.
    detail::forEachOnTwoThreads(m, [&](std::size_t i) {
        const auto k = static_cast<std::uint32_t>(i);
        bank.setChannel(k, smoother_.process(detectors_[i]->process(input)));
    });
    sampleStimulation(bank, workingRate_, stimulationRate_, nOn_);
    detail::forEachOnTwoThreads(m, [&](std::size_t i) {
        const auto k = static_cast<std::uint32_t>(i);
        bank.setChannel(k, smoother_.process(bank.channel(k)));
    });
    return applyInteraction(bank, interactionFactor());
}

void AnalysisStage::sampleStimulation(SignalBank& bank, std::uint32_t workingRate,
                                      double stimulationRate, std::uint32_t nOn) {
    const std::uint32_t m = bank.count();
    if (m == 0) return;
    const std::uint32_t length = bank.channel(0).length();
    const double fs = static_cast<double>(workingRate);
    const double frames = std::floor(stimulationRate / fs * static_cast<double>(length) - 1.0);
    if (!(frames > 0.0)) return;
    const double frameSpan = fs / stimulationRate;

    std::vector<double*> channels(m);
    for (std::uint32_t k = 0; k < m; ++k) channels[k] = bank.channel(k).data();
    std::vector<char> marked(m);

    const auto frameCount = static_cast<std::uint64_t>(frames);
    std::uint64_t p = 0;
    for (std::uint64_t i = 0; i < frameCount && p < length; ++i) {
        const auto end = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(std::floor(static_cast<double>(i) * frameSpan)), length);

        // n-of-m: each pick takes the largest value strictly below the last
        // pick, the lowest channel winning a tie; so equal values are picked
        // at most once and ties shrink the selection.
        std::fill(marked.begin(), marked.end(), 0);
        double ceiling = kCeiling;
        for (std::uint32_t pick = 0; pick < nOn; ++pick) {
            double best = kFloor;
            std::uint32_t found = m;
            for (std::uint32_t k = 0; k < m; ++k) {
                const double v = channels[k][p];
                if (v > best && v < ceiling) {
                    best = v;
                    found = k;
                }
            }
            if (found == m) break;
            marked[found] = 1;
            ceiling = best;
        }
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
    const std::uint32_t m = bank.count();
    SignalBank out(m);
    if (m == 0) return out;
    const std::uint32_t length = bank.channel(0).length();
    const std::uint32_t rate = bank.channel(0).rate();
    std::vector<double> weight(m);
    weight[0] = 1.0;
    for (std::uint32_t k = 1; k < m; ++k) weight[k] = lambda * weight[k - 1];

    std::vector<const double*> in(m);
    std::vector<double*> result(m);
    for (std::uint32_t k = 0; k < m; ++k) {
        in[k] = bank.channel(k).data();
        out.setChannel(k, Signal(length, rate));
        result[k] = out.channel(k).data();
    }
    // Blocks of samples small enough that all channels stay in cache; every
    // output sample is still summed over k in increasing order from 0.
    constexpr std::size_t kBlock = 512;
    const std::size_t blocks = (length + kBlock - 1) / kBlock;
    detail::forEachOnTwoThreads((blocks + 15) / 16, [&](std::size_t group) {
        const std::size_t tBegin = group * 16 * kBlock;
        const std::size_t tEnd = std::min<std::size_t>(tBegin + 16 * kBlock, length);
        for (std::size_t t0 = tBegin; t0 < tEnd; t0 += kBlock) {
            const std::size_t t1 = std::min(t0 + kBlock, tEnd);
            for (std::uint32_t j = 0; j < m; ++j) {
                double* y = result[j];
                for (std::uint32_t k = 0; k < m; ++k) {
                    const double w = weight[k > j ? k - j : j - k];
                    detail::addScaled(w, in[k] + t0, y + t0, t1 - t0);
                }
            }
        }
    });
    return out;
}

}  // namespace phonara
