// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of two ears against one on 10 s of speech-like sound at 65 dB SPL
// (binaural/), one thread. "x_realtime" is seconds of sound per second.

#include "bench/SpeechLike.h"
#include "binaural/BinauralSimulator.h"

#include <benchmark/benchmark.h>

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

}  // namespace
}  // namespace phonara

BENCHMARK_MAIN();
