// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the hearing models on 10 s of speech-like sound presented at 65 dB SPL.
// The counter "x_realtime" is seconds of sound processed per second (one thread).

#include "bench/SpeechLike.h"
#include "hearing/FrontEndCompressor.h"
#include "hearing/HearingLossSimulator.h"
#include "hearing/LevelCalibration.h"
#include "hearing/NalRPrescription.h"

#include <benchmark/benchmark.h>

namespace phonara {
namespace {

constexpr double kSeconds = 10.0;

// A bimodal listener's residual hearing: every stage of the simulation works.
const Audiogram kSloping({40, 50, 65, 80, 95, 105, 110});

void setRealTime(benchmark::State& state) {
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Args: rate in Hz; audiogram 0 = normal hearing, 1 = sloping loss.
void BM_HearingLossSimulator(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const Signal sound = bench::speechLike(kSeconds, rate);
    const auto calibration = LevelCalibration::presenting(sound, 65.0);
    const HearingLossSimulator simulator(state.range(1) ? kSloping : Audiogram(), rate);
    for (auto _ : state) benchmark::DoNotOptimize(simulator.process(sound, calibration));
    setRealTime(state);
}
BENCHMARK(BM_HearingLossSimulator)
    ->ArgNames({"rate", "loss"})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->Args({44100, 1})
    ->Args({48000, 1})
    ->Unit(benchmark::kMillisecond);

void BM_FrontEndCompressor(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const Signal sound = bench::speechLike(kSeconds, rate);
    const auto calibration = LevelCalibration::presenting(sound, 80.0);
    const FrontEndCompressor agc;
    for (auto _ : state) benchmark::DoNotOptimize(agc.process(sound, calibration));
    setRealTime(state);
}
BENCHMARK(BM_FrontEndCompressor)->ArgName("rate")->Arg(20000)->Arg(44100)->Unit(benchmark::kMillisecond);

void BM_NalRAid(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const Signal sound = bench::speechLike(kSeconds, rate);
    const NalRPrescription aid(kSloping);
    for (auto _ : state) benchmark::DoNotOptimize(aid.process(sound));
    setRealTime(state);
}
BENCHMARK(BM_NalRAid)->ArgName("rate")->Arg(20000)->Arg(44100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace phonara

BENCHMARK_MAIN();
