// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the simulation engine on speech-like sound of 1, 10 and 60 seconds.
// The counter "x_realtime" is seconds of sound processed per second.

#include "bench/SpeechLike.h"
#include "dsp/AnalysisStage.h"
#include "dsp/AnalysisStream.h"
#include "dsp/BlockProcessor.h"
#include "dsp/ButterworthBandPass.h"
#include "dsp/ButterworthLowPass.h"
#include "dsp/CisProcessor.h"
#include "dsp/HilbertDetector.h"
#include "dsp/NoiseCarrier.h"
#include "dsp/PeakNormaliser.h"
#include "dsp/PulseCarrier.h"
#include "dsp/RectifierDetector.h"
#include "dsp/Resampler.h"
#include "dsp/SineFir.h"
#include "dsp/StrongestChannels.h"
#include "dsp/SynthesisStage.h"
#include "dsp/WorkingRate.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace phonara {

// Made once, before any timing starts (see main's warm-up below).
const Signal& sound(int seconds) {
    static std::map<int, Signal> cache;
    auto it = cache.find(seconds);
    if (it == cache.end()) it = cache.emplace(seconds, bench::speechLike(seconds)).first;
    return it->second;
}

namespace {

void realTime(benchmark::State& state, int seconds) {
    state.counters["x_realtime"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// The default middle band (about 1.4 kHz).
constexpr double kLow = 1232.0, kHigh = 1627.0;

void BM_SineFir(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const SineFir f(kHigh - kLow, (kLow + kHigh) / 2, kWorkingRate);
    for (auto _ : state) benchmark::DoNotOptimize(f.process(sound(seconds)));
    realTime(state, seconds);
}

void BM_LowPass(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const ButterworthLowPass f(2, kWorkingRate, 750.0);
    for (auto _ : state) benchmark::DoNotOptimize(f.process(sound(seconds)));
    realTime(state, seconds);
}

void BM_BandPass(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const ButterworthBandPass f(3, kWorkingRate, kLow, kHigh);
    for (auto _ : state) benchmark::DoNotOptimize(f.process(sound(seconds)));
    realTime(state, seconds);
}

void BM_HilbertDetector(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const HilbertDetector d(kHigh - kLow, (kLow + kHigh) / 2, kWorkingRate);
    for (auto _ : state) benchmark::DoNotOptimize(d.process(sound(seconds)));
    realTime(state, seconds);
}

void BM_RectifierDetector(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const RectifierDetector d(kLow, kHigh, kWorkingRate);
    for (auto _ : state) benchmark::DoNotOptimize(d.process(sound(seconds)));
    realTime(state, seconds);
}

void BM_NoiseCarrier(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    NoiseGenerator g;
    const NoiseCarrier carrier(static_cast<std::uint32_t>(seconds) * kWorkingRate, kWorkingRate);
    for (auto _ : state) benchmark::DoNotOptimize(carrier.process(g));
    realTime(state, seconds);
}

void BM_PulseCarrier(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const SignalBank bank = AnalysisStage(SimParams(), kWorkingRate).process(sound(seconds));
    for (auto _ : state) benchmark::DoNotOptimize(PulseCarrier(bank.channel(6)).process());
    realTime(state, seconds);
}

void BM_PeakNormaliser(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(PeakNormaliser().process(sound(seconds)));
    realTime(state, seconds);
}

void BM_ResampleFrom44100(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const Signal x = Resampler().toRate(sound(seconds), 44100);
    for (auto _ : state) benchmark::DoNotOptimize(Resampler().toRate(x, kWorkingRate));
    realTime(state, seconds);
}

void BM_ResampleFrom8000(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const Signal x = Resampler().toRate(sound(seconds), 8000);
    for (auto _ : state) benchmark::DoNotOptimize(Resampler().toRate(x, kWorkingRate));
    realTime(state, seconds);
}

SimParams paramsFor(const benchmark::State& state) {
    SimParams p;
    p.envelopeDetection.set(static_cast<std::uint32_t>(state.range(1)));
    p.eas.set(state.range(2) != 0);
    p.freq_shift.set(state.range(3) != 0);
    return p;
}

void BM_AnalysisStage(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const SimParams p = paramsFor(state);
    const AnalysisStage stage(p, kWorkingRate);
    for (auto _ : state) benchmark::DoNotOptimize(stage.process(sound(seconds)));
    realTime(state, seconds);
}

void BM_SynthesisStage(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const SimParams p = paramsFor(state);
    const SignalBank bank = AnalysisStage(p, kWorkingRate).process(sound(seconds));
    const SynthesisStage stage(p, kWorkingRate);
    NoiseGenerator g;
    for (auto _ : state) benchmark::DoNotOptimize(stage.process(bank, sound(seconds), g));
    realTime(state, seconds);
}

void BM_CisProcessor(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const SimParams p = paramsFor(state);
    NoiseGenerator g;
    for (auto _ : state) {
        const CisProcessor processor(p, kWorkingRate);
        benchmark::DoNotOptimize(processor.process(sound(seconds), g));
    }
    realTime(state, seconds);
}

// The block-wise run of the same simulation (same result, bounded memory).
void BM_BlockProcessor(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const SimParams p = paramsFor(state);
    NoiseGenerator g;
    for (auto _ : state) {
        const BlockProcessor processor(p, kWorkingRate);
        benchmark::DoNotOptimize(processor.process(sound(seconds), g));
    }
    realTime(state, seconds);
}

// The block-wise run's noise survey: 12 channels of 1.2 M Gaussian values (a
// minute of sound at the working rate), each channel's sum of squares. range(0)
// 0: fillGaussian in blocks of 8192 and a plain sum; 1: sumOfSquares in the
// same blocks; 2: fillGaussian alone (the synthesis's draw).
void BM_NoiseSurvey(benchmark::State& state) {
    constexpr std::size_t kChannels = 12, kLength = 1200000, kBlock = 8192;
    const auto way = state.range(0);
    std::vector<double> buffer(kBlock);
    NoiseGenerator g;
    double total = 0.0;
    for (auto _ : state) {
        for (std::size_t c = 0; c < kChannels; ++c) {
            double energy = 0.0;
            for (std::size_t t = 0; t < kLength; t += kBlock) {
                const std::size_t n = std::min(kBlock, kLength - t);
                if (way == 1) {
                    energy = g.sumOfSquares(n, energy);
                } else {
                    g.fillGaussian(buffer.data(), n);
                    if (way == 0)
                        for (std::size_t q = 0; q < n; ++q) energy += buffer[q] * buffer[q];
                }
            }
            total += energy;
        }
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(buffer.data());
    state.counters["Mvalues_per_s"] = benchmark::Counter(
        static_cast<double>(kChannels * kLength) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// The analysis fed in blocks of range(1) samples (256: a live block).
void BM_AnalysisStream(benchmark::State& state) {
    const int seconds = static_cast<int>(state.range(0));
    const auto block = static_cast<std::size_t>(state.range(1));
    const SimParams p;
    const Signal& x = sound(seconds);
    std::vector<std::vector<double>> out(p.n_inserted_ch.get(), std::vector<double>(block));
    std::vector<double*> at;
    for (auto& channel : out) at.push_back(channel.data());
    for (auto _ : state) {
        AnalysisStream stream(p, kWorkingRate);
        for (std::size_t t = 0; t + block <= x.length(); t += block)
            stream.process(x.data() + t, block, at.data());
        benchmark::DoNotOptimize(out[0][0]);
    }
    realTime(state, seconds);
}

// The n-of-m pick alone, at every frame of a minute of speech (108,000 frames
// of 12 channels at 1800 pps): the envelopes after detection and the first
// smoothing, sampled at the frames' first samples, as both analyses see them.
void BM_PickStrongest(benchmark::State& state) {
    const SimParams p;
    const AnalysisStage stage(p, kWorkingRate);
    const std::uint32_t m = stage.channelCount();
    const std::uint32_t nOn = p.n_on.get();
    const Signal& x = sound(60);
    const double frameSpan = kWorkingRate / p.rate.get();
    const auto frames = static_cast<std::size_t>(x.length() / frameSpan);
    std::vector<double> frameValues(frames * m);
    for (std::uint32_t k = 0; k < m; ++k) {
        Signal envelope = stage.detector(k).process(x);
        stage.smoother().processInPlace(envelope);
        for (std::size_t f = 0; f < frames; ++f)
            frameValues[f * m + k] =
                envelope[static_cast<std::size_t>(std::floor(static_cast<double>(f) * frameSpan))];
    }
    StrongestChannels strongest(m);
    std::vector<std::uint16_t> channel(frames * nOn);
    std::vector<double> value(frames * nOn);
    for (auto _ : state) {
        std::size_t entries = 0;
        for (std::size_t f = 0; f < frames; ++f) {
            std::copy_n(frameValues.data() + f * m, m, strongest.values());
            const std::uint32_t picked = strongest.pick(nOn);
            for (std::uint32_t i = 0; i < picked; ++i) {
                const std::uint32_t k = strongest.order()[i];
                channel[entries] = static_cast<std::uint16_t>(k);
                value[entries] = strongest.values()[k];
                ++entries;
            }
        }
        benchmark::DoNotOptimize(entries);
        benchmark::DoNotOptimize(strongest.marked());
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames),
                                                  benchmark::Counter::kIsIterationInvariantRate);
    realTime(state, 60);
}

void lengths(benchmark::internal::Benchmark* b) {
    b->ArgName("s")->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// seconds, detection method, eas, freq_shift
void options(benchmark::internal::Benchmark* b) {
    b->ArgNames({"s", "method", "eas", "shift"})->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int seconds : {1, 10, 60}) {
        b->Args({seconds, 0, 0, 0});
        b->Args({seconds, 1, 0, 0});
    }
    for (int method : {0, 1}) {
        b->Args({60, method, 1, 0});
        b->Args({60, method, 0, 1});
        b->Args({60, method, 1, 1});
    }
}

BENCHMARK(BM_SineFir)->Apply(lengths);
BENCHMARK(BM_LowPass)->Apply(lengths);
BENCHMARK(BM_BandPass)->Apply(lengths);
BENCHMARK(BM_HilbertDetector)->Apply(lengths);
BENCHMARK(BM_RectifierDetector)->Apply(lengths);
BENCHMARK(BM_NoiseCarrier)->Apply(lengths);
BENCHMARK(BM_PulseCarrier)->Apply(lengths);
BENCHMARK(BM_PeakNormaliser)->Apply(lengths);
BENCHMARK(BM_ResampleFrom44100)->Apply(lengths);
BENCHMARK(BM_ResampleFrom8000)->Apply(lengths);
BENCHMARK(BM_AnalysisStage)->Apply(options);
BENCHMARK(BM_SynthesisStage)->Apply(options);
BENCHMARK(BM_CisProcessor)->Apply(options);
BENCHMARK(BM_BlockProcessor)->Apply(options);
BENCHMARK(BM_NoiseSurvey)
    ->ArgName("way")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AnalysisStream)
    ->ArgNames({"s", "block"})
    ->Args({10, 256})
    ->Args({10, 8192})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_PickStrongest)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace phonara

int main(int argc, char** argv) {
    for (int seconds : {1, 10, 60}) (void)phonara::sound(seconds);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
