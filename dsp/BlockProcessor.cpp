// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/BlockProcessor.h"

#include "dsp/AnalysisStream.h"
#include "dsp/ButterworthLowPass.h"
#include "dsp/FirFilter.h"
#include "dsp/FirKernel.h"
#include "dsp/PeakNormaliser.h"
#include "dsp/PeakScan.h"
#include "dsp/PulseCarrier.h"
#include "dsp/SampleAllocator.h"
#include "dsp/StimulationPattern.h"
#include "dsp/StimulationReplay.h"
#include "dsp/TwoThreads.h"
#include "dsp/WorkingRate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace phonara {

namespace {

constexpr std::size_t kBlock = AnalysisStream::kPiece;
constexpr std::size_t kFirMemory = FirFilter::kTaps - 1;

// Shares of the progress: the analysis pass, then the synthesis pass (the
// rest is the final scaling), for the general second pass and for the one
// of pulses alone, which costs little beside the analysis.
struct ProgressShares {
    double analysis;
    double synthesis;
};
constexpr ProgressShares kMixedShares{0.55, 0.43};
constexpr ProgressShares kPulsesShares{0.9, 0.08};

// The first pass's noise: each channel's generator state at its start and the
// sum of its squares (in increasing t, as the whole-signal synthesis sums
// them). Drawn on a helper thread while the analysis runs.
class NoiseSurvey {
public:
    NoiseSurvey(const NoiseGenerator& generator, std::uint32_t channels, std::uint32_t length)
        : generator_(generator), starts_(channels), energies_(channels, 0.0), length_(length) {
        try {
            helper_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No helper thread: the survey runs when its results are asked for.
        }
    }
    ~NoiseSurvey() {
        stop_.store(true);
        if (helper_.joinable()) helper_.join();
    }
    NoiseSurvey(const NoiseSurvey&) = delete;
    NoiseSurvey& operator=(const NoiseSurvey&) = delete;

    // Waits for the survey; rethrows what stopped it.
    void finish() {
        if (helper_.joinable())
            helper_.join();
        else if (!done_)
            run();
        if (failure_) std::rethrow_exception(failure_);
    }
    const NoiseGenerator& start(std::uint32_t channel) const { return starts_[channel]; }
    double energy(std::uint32_t channel) const { return energies_[channel]; }
    // The generator after every channel's noise.
    const NoiseGenerator& end() const { return generator_; }

private:
    void run() {
        try {
            for (std::size_t i = 0; i < starts_.size(); ++i) {
                starts_[i] = generator_;
                double energy = 0.0;
                for (std::size_t t = 0; t < length_; t += kBlock) {
                    if (stop_.load(std::memory_order_relaxed)) return;
                    energy = generator_.sumOfSquares(std::min(kBlock, length_ - t), energy);
                }
                energies_[i] = energy;
            }
            done_ = true;
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    NoiseGenerator generator_;
    std::vector<NoiseGenerator> starts_;
    std::vector<double> energies_;
    std::size_t length_;
    std::atomic<bool> stop_{false};
    bool done_ = false;
    std::exception_ptr failure_;
    std::thread helper_;
};

// One synthesis channel's running state in the second pass.
struct SynthesisChannel {
    NoiseGenerator noise;
    const std::deque<std::uint32_t>* peaks = nullptr;
    std::size_t next = 0;          // the next peak to reach
    std::size_t low = 0, high = 0;  // the peaks within reach of it
    double scale = 0.0;            // energy matching of the pulses
    std::vector<double> carrier;   // kFirMemory past values, then the block
    std::vector<double> filtered;  // the block through the channel filter
};

// Calls f(k, height) for every peak k of `list` (increasing positions) in
// order: a pulse's height is 1 / the number of peaks within reach of it,
// both ends included.
template <class F>
void forEachPulseHeight(const std::deque<std::uint32_t>& list, F f) {
    std::size_t low = 0, high = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const std::uint32_t t = list[k];
        while (list[low] < t - PulseCarrier::kReach) ++low;
        while (high < list.size() && list[high] <= t + PulseCarrier::kReach) ++high;
        f(k, 1.0 / static_cast<double>(high - low));
    }
}

// The second pass with full synchronisation: each channel's carrier is its
// pulses alone (pulse[k] at peaks[k]), so its filter's output is the sum of
// the taps each pulse reaches. Every output sample's sum must take its terms
// in increasing tap order, as the plain filter does: the pulses are added
// from the latest to the earliest, a block of outputs at a time. The zero
// carrier samples in between only add zeros to sums that are never -0, and
// the channels are added into the output in channel order.
// `report(fraction of the pass)` as in synthesiseMixed.
template <class Report>
bool synthesisePulses(const SynthesisStage& synthesis, const std::vector<std::deque<std::uint32_t>>& peaks,
                      const std::vector<std::deque<double>>& pulses, std::uint32_t block, Signal& out,
                      const Report& report) {
    const std::uint32_t length = out.length();
    constexpr std::uint32_t kWarmUp = FirFilter::kTaps;
    if (length <= kWarmUp) return true;
    // Blocks of output are independent: each is worked whole (every channel,
    // in channel order) by one of two threads, two blocks at a time.
    auto makeBlock = [&](std::uint32_t t0) {
        const std::uint32_t n = std::min<std::uint32_t>(block, length - t0);
        std::vector<double> y(n);
        for (std::size_t i = 0; i < peaks.size(); ++i) {
            const SineFir& filter = synthesis.channelFilter(static_cast<std::uint32_t>(i));
            if (filter.silent()) continue;
            const auto tapFirst = static_cast<std::uint32_t>(filter.firstTap());
            const auto tapEnd = static_cast<std::uint32_t>(filter.endTap());
            const double* taps = filter.taps().data();
            const auto& at = peaks[i];
            // Peaks p reach outputs p + tapFirst .. p + tapEnd - 1.
            const auto lo = static_cast<std::size_t>(
                std::partition_point(at.begin(), at.end(), [&](std::uint32_t p) { return p + tapEnd <= t0; }) -
                at.begin());
            std::size_t hi = lo;
            while (hi < at.size() && at[hi] + tapFirst < t0 + n) ++hi;
            if (lo == hi) continue;
            std::fill(y.begin(), y.end(), 0.0);
            for (std::size_t k = hi; k-- > lo;) {
                const std::uint32_t p = at[k];
                const double pulse = pulses[i][k];
                const std::uint32_t from = std::max(p + tapFirst, t0);
                const std::uint32_t to = std::min(p + tapEnd, t0 + n);
                double* dst = y.data() + (from - t0);
                const double* tap = taps + (from - p);
                for (std::uint32_t q = 0; q < to - from; ++q) dst[q] += tap[q] * pulse;
            }
            double* sum = out.data() + t0;
            for (std::uint32_t q = 0; q < n; ++q) sum[q] += y[q];
        }
    };
    constexpr std::uint32_t kRound = 2;
    const std::uint32_t blocks = (length - kWarmUp + block - 1) / block;
    for (std::uint32_t first = 0; first < blocks; first += kRound) {
        const std::uint32_t count = std::min(kRound, blocks - first);
        detail::forEachOnTwoThreads(count, [&](std::size_t b) {
            makeBlock(kWarmUp + static_cast<std::uint32_t>(first + b) * block);
        });
        if (!report(static_cast<double>(first + count) / blocks)) return false;
    }
    return true;
}

// The second pass in general: the envelopes replayed from the pattern, each
// channel's noise drawn again from its saved state, carriers, modulation and
// channel filters a block at a time on two threads, each block of the
// channels added in channel order as the whole-signal synthesis adds them.
// False when `report` asked to stop.
template <class Report>
bool synthesiseMixed(const SynthesisStage& synthesis, const AnalysisStream& analysis,
                     const StimulationPattern& pattern, std::vector<SynthesisChannel>& channels,
                     double s, std::uint32_t block, Signal& out, const Report& report) {
    const std::uint32_t length = out.length();
    const auto m = static_cast<std::uint32_t>(channels.size());
    const double noiseWeight = 1.0 - s;
    StimulationReplay replay(analysis, pattern);
    std::vector<std::vector<double>> envelope(m, std::vector<double>(block));
    std::vector<double*> at(m);
    for (std::uint32_t k = 0; k < m; ++k) at[k] = envelope[k].data();
    constexpr std::size_t kWarmUp = FirFilter::kTaps;
    const bool audible = length > kWarmUp;

    for (std::uint32_t t0 = 0; t0 < length; t0 += block) {
        const std::uint32_t n = std::min<std::uint32_t>(block, length - t0);
        replay.process(n, at.data());
        auto synthesise = [&](std::size_t i) {
            SynthesisChannel& c = channels[i];
            double* u = c.carrier.data() + kFirMemory;
            c.noise.fillGaussian(u, n);
            const double* q = at[i];
            const auto& list = *c.peaks;
            std::uint32_t from = 0;
            auto modulate = [&](std::uint32_t a, std::uint32_t b) {
                for (std::uint32_t t = a; t < b; ++t)
                    u[t] = q[t] * (s * 0.0 + noiseWeight * u[t]);
            };
            while (c.next < list.size() && list[c.next] < t0 + n) {
                const std::uint32_t t = list[c.next];
                while (list[c.low] < t - PulseCarrier::kReach) ++c.low;
                while (c.high < list.size() && list[c.high] <= t + PulseCarrier::kReach)
                    ++c.high;
                const double height = 1.0 / static_cast<double>(c.high - c.low);
                modulate(from, t - t0);
                u[t - t0] = q[t - t0] * (s * (height * c.scale) + noiseWeight * u[t - t0]);
                from = t - t0 + 1;
                ++c.next;
            }
            modulate(from, n);

            const SineFir& filter = synthesis.channelFilter(static_cast<std::uint32_t>(i));
            if (audible && !filter.silent()) {
                const std::uint32_t first = t0 >= kWarmUp ? 0 : kWarmUp - t0;
                if (first < n)
                    detail::firRange(filter.taps().data(), filter.firstTap(), filter.endTap(),
                                     c.carrier.data(), kFirMemory + first, n - first,
                                     c.filtered.data() + first);
            }
            std::copy_n(c.carrier.data() + n, kFirMemory, c.carrier.data());
        };
        if (n >= AnalysisStream::kParallelPiece && m > 1)
            detail::forEachOnTwoThreads(m, synthesise);
        else
            for (std::uint32_t i = 0; i < m; ++i) synthesise(i);

        const std::uint32_t first = t0 >= kWarmUp ? 0 : std::min<std::uint32_t>(n, kWarmUp - t0);
        if (audible)
            for (std::uint32_t i = 0; i < m; ++i) {
                if (synthesis.channelFilter(i).silent()) continue;
                const double* y = channels[i].filtered.data();
                double* sum = out.data() + t0;
                for (std::uint32_t t = first; t < n; ++t) sum[t] += y[t];
            }
        if (!report(static_cast<double>(t0 + n) / length)) return false;
    }
    return true;
}

}  // namespace

BlockProcessor::BlockProcessor(const SimParams& params, std::uint32_t workingRate,
                               const ChannelLayout* layout)
    : params_(params), workingRate_(workingRate), synthesis_(params, workingRate, layout) {
    if (layout) layout_ = *layout;
}

std::uint64_t BlockProcessor::estimatedBytes(const SimParams& params, std::uint64_t length,
                                             const ChannelLayout* layout) {
    const double frames =
        params.rate.get() / static_cast<double>(kWorkingRate) * static_cast<double>(length) + 2.0;
    // A map sets the channels itself: up to 32, more than the parameters'.
    const double m = layout ? layout->analysis.count() : params.n_inserted_ch.get();
    const double kept = layout ? std::min<double>(params.n_on.get(), m) : params.n_on.get();
    // The output; per frame its start, its first entry and n_on (channel,
    // value) entries; about two envelope peaks per frame and channel; the
    // blocks and filters of every channel.
    const double bytes = 8.0 * static_cast<double>(length) + frames * (16.0 + kept * 10.0) +
                         frames * m * 2.0 * 4.0 + m * kBlock * 8.0 * 6.0 + 4e6;
    return static_cast<std::uint64_t>(bytes);
}

std::optional<Signal> BlockProcessor::process(const Signal& input, NoiseGenerator& noise,
                                              const Progress& progress, StimulationPattern* patternOut) const {
    return runAll(input, nullptr, noise, progress, patternOut);
}

std::optional<Signal> BlockProcessor::process(Signal&& input, NoiseGenerator& noise, const Progress& progress,
                                              StimulationPattern* patternOut) const {
    return runAll(input, params_.eas.get() ? nullptr : &input, noise, progress, patternOut);
}

std::optional<Signal> BlockProcessor::runAll(const Signal& input, Signal* reusable, NoiseGenerator& noise,
                                             const Progress& progress, StimulationPattern* patternOut) const {
    // With full synchronisation (the default) the noise is weighted by +0:
    // every carrier sample off a pulse is q x (+0 + +-0), a zero that adds
    // nothing to the channel filter's sums, and a pulse's sample is exactly
    // q x (height x scale). The second pass then needs only each pulse's
    // envelope value instead of the replayed envelopes and the noise drawn
    // again. That holds while the envelopes are finite (an infinite q makes
    // q x 0 a NaN); a sound whose envelopes are not (only huge samples can
    // do that) is run again the general way.
    bool pulsesOnly = params_.synchronization.get() == 1.0;
    double shown = 0.0;  // a second run does not move the progress back
    const Progress steady = [&](double fraction) {
        shown = std::max(shown, fraction);
        return !progress || progress(shown);
    };
    for (;;) {
        bool finite = true;
        std::optional<Signal> out = run(input, reusable, noise, steady, patternOut, pulsesOnly, finite);
        if (finite || !pulsesOnly) return out;
        pulsesOnly = false;
    }
}

std::optional<Signal> BlockProcessor::run(const Signal& input, Signal* reusable, NoiseGenerator& noise,
                                          const Progress& progress, StimulationPattern* patternOut,
                                          bool pulsesOnly, bool& finite) const {
    const std::uint32_t length = input.length();
    const std::uint32_t m =
        layout_ ? synthesis_.channelCount() : std::min(params_.n_inserted_ch.get(), synthesis_.channelCount());
    auto report = [&](double fraction) { return !progress || progress(fraction); };
    if (!report(0.0)) return std::nullopt;

    const ProgressShares share = pulsesOnly ? kPulsesShares : kMixedShares;

    NoiseSurvey survey(noise, m, length);

    // First pass: the envelopes, their pattern and their peaks.
    AnalysisStream analysis(params_, workingRate_, length, layout_ ? &*layout_ : nullptr);
    analysis.keepUnselected(!pulsesOnly);
    // Blocks as long as the stream's pieces (shorter for a short sound).
    const std::uint32_t block = static_cast<std::uint32_t>(analysis.pieceSize());
    StimulationPattern pattern;
    StimulationPattern* kept = !pulsesOnly || patternOut != nullptr ? &pattern : nullptr;
    if (kept != nullptr) {
        const auto frames = static_cast<std::size_t>(
            std::max(0.0, std::floor(params_.rate.get() / workingRate_ * length - 1.0)));
        pattern.frameStart.reserve(frames);
        pattern.frameFirst.reserve(frames + 1);
        pattern.channel.reserve(frames * params_.n_on.get());
        pattern.value.reserve(frames * params_.n_on.get());
        // The frames fill these tens of megabytes as the sound goes: huge
        // pages spare the selection a page fault every 4 KiB.
        offerHugePages(pattern.frameStart.data(), frames * sizeof(std::uint64_t));
        offerHugePages(pattern.frameFirst.data(), (frames + 1) * sizeof(std::uint64_t));
        offerHugePages(pattern.channel.data(), frames * params_.n_on.get() * sizeof(std::uint16_t));
        offerHugePages(pattern.value.data(), frames * params_.n_on.get() * sizeof(double));
    }
    std::vector<std::deque<std::uint32_t>> peaks(m);
    // Pulses only: the envelope at each peak, later the pulse itself.
    std::vector<std::deque<double>> peakValues(pulsesOnly ? m : 0);
    {
        std::vector<std::vector<double>> envelope(m, std::vector<double>(block));
        std::vector<double*> at(m);
        for (std::uint32_t k = 0; k < m; ++k) at[k] = envelope[k].data();
        // A peak at t is a strict maximum among t - 1, t, t + 1, for t in
        // reach .. length - reach - 1; the two samples before each block are
        // kept from the previous one.
        const std::uint32_t reach = PulseCarrier::kReach;
        const bool anyPeaks = length > 2 * reach;
        const std::uint32_t lastPeak = anyPeaks ? length - reach - 1 : 0;
        std::vector<double> before2(m, 0.0), before1(m, 0.0);
        std::vector<char> finiteChannel(m, 1);
        std::vector<std::vector<std::uint32_t>> maxima(m, std::vector<std::uint32_t>(block / 2 + 1));
        for (std::uint32_t t0 = 0; t0 < length; t0 += block) {
            const std::uint32_t n = std::min<std::uint32_t>(block, length - t0);
            analysis.process(input.data() + t0, n, at.data(), kept);
            // Candidates t0 + i - 1 within reach .. lastPeak: i in [from, to).
            const auto from = static_cast<std::uint32_t>(
                std::max<std::int64_t>(0, std::int64_t{reach} + 1 - std::int64_t{t0}));
            const auto to = static_cast<std::uint32_t>(std::clamp<std::int64_t>(
                std::int64_t{lastPeak} + 2 - std::int64_t{t0}, 0, std::int64_t{n}));
            auto scan = [&](std::size_t k) {
                const double* v = at[k];
                if (pulsesOnly && !detail::allFinite(v, n)) finiteChannel[k] = 0;
                if (!anyPeaks) return;
                // The first two candidates look back into the previous block.
                const double a = before2[k], b = before1[k];
                const double c = n > 1 ? v[0] : 0.0;
                auto keep = [&](std::uint32_t i, double value) {
                    peaks[k].push_back(t0 + i - 1);  // value is its envelope
                    if (pulsesOnly) peakValues[k].push_back(value);
                };
                if (from == 0 && to > 0 && b > a && b > v[0]) keep(0, b);
                if (n > 1 && from <= 1 && to > 1 && c > b && c > v[1]) keep(1, c);
                std::uint32_t* found = maxima[k].data();
                const std::size_t count =
                    to > 2 ? detail::findMaxima(v, std::max<std::uint32_t>(from, 2), to, found) : 0;
                for (std::size_t q = 0; q < count; ++q) keep(found[q], v[found[q] - 1]);
                before2[k] = n > 1 ? v[n - 2] : b;
                before1[k] = v[n - 1];
            };
            if (n >= AnalysisStream::kParallelPiece && m > 1)
                detail::forEachOnTwoThreads(m, scan);
            else
                for (std::uint32_t k = 0; k < m; ++k) scan(k);
            if (std::find(finiteChannel.begin(), finiteChannel.end(), 0) != finiteChannel.end()) {
                finite = false;
                return std::nullopt;
            }
            if (!report(share.analysis * (t0 + n) / length)) return std::nullopt;
        }
    }
    survey.finish();

    // Energy matching: each pulse's height is 1 / the number of peaks within
    // reach of it (both ends included), summed in increasing order.
    std::vector<SynthesisChannel> channels(m);
    for (std::uint32_t i = 0; i < m; ++i) {
        double pulseEnergy = 0.0;
        forEachPulseHeight(peaks[i], [&](std::size_t, double height) { pulseEnergy += height * height; });
        SynthesisChannel& c = channels[i];
        c.noise = survey.start(i);
        c.peaks = &peaks[i];
        c.scale = pulseEnergy != 0.0 ? std::sqrt(survey.energy(i) / pulseEnergy) : 0.0;
        if (pulsesOnly) {
            // Each kept envelope value becomes its pulse, q x (height x scale).
            auto& value = peakValues[i];
            forEachPulseHeight(peaks[i], [&](std::size_t k, double height) {
                value[k] = value[k] * (height * c.scale);
            });
        } else {
            c.carrier.assign(kFirMemory + block, 0.0);
            c.filtered.assign(block, 0.0);
        }
    }

    // The input is not read again (EAS, which does, never lends it): its
    // pages, already in memory, take the output instead of fresh ones.
    Signal out;
    if (reusable != nullptr && reusable->length() == length && reusable->rate() == workingRate_) {
        out = std::move(*reusable);
        std::fill_n(out.data(), length, 0.0);
    } else {
        out = Signal(length, workingRate_);
    }
    auto reportSynthesis = [&](double fraction) {
        return report(share.analysis + share.synthesis * fraction);
    };
    const bool finished =
        pulsesOnly ? synthesisePulses(synthesis_, peaks, peakValues, block, out, reportSynthesis)
                   : synthesiseMixed(synthesis_, analysis, pattern, channels, params_.synchronization.get(),
                                     block, out, reportSynthesis);
    if (!finished) return std::nullopt;

    const PeakNormaliser normaliser;
    normaliser.processInPlace(out);
    if (params_.eas.get()) {
        const ButterworthLowPass lowPass(2, workingRate_, params_.cutoff_freq.get());
        IirFilter::State state = lowPass.makeState();
        std::vector<double> acoustic(std::min<std::size_t>(kBlock, length));
        for (std::uint32_t t0 = 0; t0 < length; t0 += kBlock) {
            const std::uint32_t n = std::min<std::uint32_t>(kBlock, length - t0);
            lowPass.processBlock(state, input.data() + t0, acoustic.data(), n);
            for (std::uint32_t t = 0; t < n; ++t) out[t0 + t] += acoustic[t];
        }
        normaliser.processInPlace(out);
    }
    // A stop asked at the very last report still leaves no result and the
    // generator untouched: asked before either is handed over.
    if (!report(1.0)) return std::nullopt;
    noise = survey.end();
    if (patternOut != nullptr) {
        // Set by the stream's first block; an empty sound has none.
        pattern.channelCount = analysis.channelCount();
        pattern.workingRate = workingRate_;
        *patternOut = std::move(pattern);
    }
    return out;
}

}  // namespace phonara
