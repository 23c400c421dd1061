#include "dsp/BlockProcessor.h"

#include "dsp/AnalysisStream.h"
#include "dsp/ButterworthLowPass.h"
#include "dsp/FirFilter.h"
#include "dsp/FirKernel.h"
#include "dsp/PeakNormaliser.h"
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

// Shares of the progress: the analysis pass, then the synthesis pass; the
// rest is the final scaling.
constexpr double kAnalysisShare = 0.55;
constexpr double kSynthesisShare = 0.43;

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
            std::vector<double> buffer(std::min<std::size_t>(kBlock, length_));
            for (std::size_t i = 0; i < starts_.size(); ++i) {
                starts_[i] = generator_;
                double energy = 0.0;
                for (std::size_t t = 0; t < length_; t += buffer.size()) {
                    if (stop_.load(std::memory_order_relaxed)) return;
                    const std::size_t n = std::min(buffer.size(), length_ - t);
                    generator_.fillGaussian(buffer.data(), n);
                    for (std::size_t q = 0; q < n; ++q) energy += buffer[q] * buffer[q];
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

}  // namespace

BlockProcessor::BlockProcessor(const SimParams& params, std::uint32_t workingRate)
    : params_(params), workingRate_(workingRate), synthesis_(params, workingRate) {}

std::uint64_t BlockProcessor::estimatedBytes(const SimParams& params, std::uint64_t length) {
    const double frames =
        params.rate.get() / static_cast<double>(kWorkingRate) * static_cast<double>(length) + 2.0;
    const double m = params.n_inserted_ch.get();
    const double kept = params.n_on.get();
    // The output; per frame its start, its first entry and n_on (channel,
    // value) entries; about two envelope peaks per frame and channel; the
    // blocks and filters of every channel.
    const double bytes = 8.0 * static_cast<double>(length) + frames * (16.0 + kept * 10.0) +
                         frames * m * 2.0 * 4.0 + m * kBlock * 8.0 * 6.0 + 4e6;
    return static_cast<std::uint64_t>(bytes);
}

std::optional<Signal> BlockProcessor::process(const Signal& input, NoiseGenerator& noise,
                                              const Progress& progress, StimulationPattern* patternOut) const {
    const std::uint32_t length = input.length();
    const std::uint32_t m = std::min(params_.n_inserted_ch.get(), synthesis_.channelCount());
    auto report = [&](double fraction) { return !progress || progress(fraction); };
    if (!report(0.0)) return std::nullopt;

    NoiseSurvey survey(noise, m, length);

    // First pass: the envelopes, their pattern and their peaks.
    AnalysisStream analysis(params_, workingRate_, length);
    analysis.keepUnselected(true);
    // Blocks as long as the stream's pieces (shorter for a short sound).
    const std::uint32_t block = static_cast<std::uint32_t>(analysis.pieceSize());
    StimulationPattern pattern;
    {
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
        for (std::uint32_t t0 = 0; t0 < length; t0 += block) {
            const std::uint32_t n = std::min<std::uint32_t>(block, length - t0);
            analysis.process(input.data() + t0, n, at.data(), &pattern);
            if (anyPeaks)
                for (std::uint32_t k = 0; k < m; ++k) {
                    const double* v = at[k];
                    double a = before2[k], b = before1[k];
                    for (std::uint32_t i = 0; i < n; ++i) {
                        const std::uint32_t candidate = t0 + i - 1;  // b is its value
                        if (t0 + i >= 1 && candidate >= reach && candidate <= lastPeak &&
                            b > a && b > v[i])
                            peaks[k].push_back(candidate);
                        a = b;
                        b = v[i];
                    }
                    before2[k] = a;
                    before1[k] = b;
                }
            if (!report(kAnalysisShare * (t0 + n) / length)) return std::nullopt;
        }
    }
    survey.finish();

    // Energy matching: each pulse's height is 1 / the number of peaks within
    // reach of it (both ends included), summed in increasing order.
    std::vector<SynthesisChannel> channels(m);
    const double s = params_.synchronization.get();
    const double noiseWeight = 1.0 - s;
    for (std::uint32_t i = 0; i < m; ++i) {
        const auto& list = peaks[i];
        double pulseEnergy = 0.0;
        std::size_t low = 0, high = 0;
        for (std::size_t k = 0; k < list.size(); ++k) {
            const std::uint32_t t = list[k];
            while (list[low] < t - PulseCarrier::kReach) ++low;
            while (high < list.size() && list[high] <= t + PulseCarrier::kReach) ++high;
            const double height = 1.0 / static_cast<double>(high - low);
            pulseEnergy += height * height;
        }
        SynthesisChannel& c = channels[i];
        c.noise = survey.start(i);
        c.peaks = &list;
        c.scale = pulseEnergy != 0.0 ? std::sqrt(survey.energy(i) / pulseEnergy) : 0.0;
        c.carrier.assign(kFirMemory + block, 0.0);
        c.filtered.assign(block, 0.0);
    }

    // Second pass: carriers, modulation and channel filters, block by block,
    // each block of the channels added in channel order as the whole-signal
    // synthesis adds them.
    Signal out(length, workingRate_);
    {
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

                const SineFir& filter = synthesis_.channelFilter(static_cast<std::uint32_t>(i));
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
                    if (synthesis_.channelFilter(i).silent()) continue;
                    const double* y = channels[i].filtered.data();
                    double* sum = out.data() + t0;
                    for (std::uint32_t t = first; t < n; ++t) sum[t] += y[t];
                }
            if (!report(kAnalysisShare + kSynthesisShare * (t0 + n) / length)) return std::nullopt;
        }
    }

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
    noise = survey.end();
    if (patternOut != nullptr) *patternOut = std::move(pattern);
    report(1.0);
    return out;
}

}  // namespace phonara
