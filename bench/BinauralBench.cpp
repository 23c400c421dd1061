// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of two ears against one on 10 s of speech-like sound at 65 dB SPL
// (binaural/), one thread. "x_realtime" is seconds of sound per second.
// Also: an implanted ear at real levels through the whole-signal stages
// against the block-wise stream, and live listening's two ears, one block of
// 256 samples at a time ("load_pct": a block's processor time as a
// percentage of its 12.8 ms).

#include "bench/SpeechLike.h"
#include "binaural/BinauralSimulator.h"
#include "binaural/BinauralStream.h"
#include "binaural/ImplantEarSimulator.h"
#include "binaural/ImplantEarStream.h"
#include "dsp/WorkingRate.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace phonara {
namespace {

constexpr double kSeconds = 10.0;

Ear implantAtRealLevels() {
    Ear ear = Ear::of(Ear::Kind::Implant);
    ear.loudnessGrowth = true;
    return ear;
}

Ear impaired() {
    Ear ear = Ear::of(Ear::Kind::Acoustic);
    ear.audiogram = Audiogram({40, 50, 65, 80, 95, 105, 110});
    ear.hasAudiogram = true;
    return ear;
}

// Arg: 0 one implant as today (no level), 1 one implant at real levels, 2 two
// implants, 3 one impaired ear alone, 4 bimodal (implant, impaired ear with NAL-R).
Ears earsFor(std::int64_t which) {
    Ears ears;
    switch (which) {
        case 0: return Ears::preset(EarsPreset::Unilateral);
        case 1: ears.left = implantAtRealLevels(); break;
        case 2: ears.left = implantAtRealLevels(); ears.right = implantAtRealLevels(); break;
        case 3: ears.left = Ear::of(Ear::Kind::None); ears.right = impaired(); break;
        default:
            ears = Ears::preset(EarsPreset::Bimodal);
            break;
    }
    return ears;
}

void BM_Ears(benchmark::State& state) {
    const Signal sound = bench::speechLike(kSeconds);
    const SimParams params;
    const BinauralSimulator simulator(params, EarsSetup::of(earsFor(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(simulator.process(sound, 1));
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ears)->ArgName("ears")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// One implanted ear at real levels, 10 s: Arg 0 the whole-signal stages
// (ImplantEarSimulator, what the two-ear simulation ran before), 1 the
// block-wise stream it runs now.
void BM_ImplantEarAtRealLevels(benchmark::State& state) {
    const Signal sound = bench::speechLike(kSeconds);
    const SimParams params;
    const LevelCalibration input = LevelCalibration::presenting(sound, 65.0);
    const LevelCalibration output(BinauralSimulator::kOutputUnitRmsDbSpl);
    const ImplantEarSimulator::Settings settings;
    if (state.range(0) == 0) {
        const ImplantEarSimulator ear(params, kWorkingRate, settings);
        for (auto _ : state) {
            NoiseGenerator noise(1);
            benchmark::DoNotOptimize(ear.process(sound, input, output, noise));
        }
    } else {
        std::vector<double> out(sound.length());
        for (auto _ : state) {
            ImplantEarStream ear(params, kWorkingRate, settings, input, output, 1);
            ear.process(sound.data(), out.data(), out.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["x_realtime"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImplantEarAtRealLevels)->ArgName("stream")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Live listening's two ears, one 256-sample block: Arg 1 one implant at real
// levels, 2 two implants (bilateral), 4 bimodal; live calibration and frames.
void BM_LiveEarsBlock(benchmark::State& state) {
    constexpr std::size_t kBlock = 256;
    static const Signal speech = bench::speechLike(kSeconds);
    const Ears ears = earsFor(state.range(0));
    BinauralStream stream(SimParams(), EarsSetup::of(ears), kWorkingRate,
                          BinauralStream::liveCalibration(ears.presentationLevelDbSpl), 1,
                          BinauralStream::liveFrames(kWorkingRate));
    std::vector<double> left(kBlock), right(kBlock);
    std::size_t at = 0;
    for (auto _ : state) {
        stream.process(speech.data() + at, speech.data() + at, left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        at = at + 2 * kBlock <= speech.length() ? at + kBlock : 0;
    }
    state.counters["load_pct"] = benchmark::Counter(static_cast<double>(kBlock) / kWorkingRate / 100.0,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    state.counters["delay_ms"] = static_cast<double>(stream.delay()) * 1000.0 / kWorkingRate;
}
BENCHMARK(BM_LiveEarsBlock)->ArgName("ears")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace phonara

BENCHMARK_MAIN();
