// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of live listening's simulation: one block of 256 samples at the working
// rate (12.8 ms of sound) through LiveSimulator, on one core. The counter
// "load_pct" is the processor time of a block as a percentage of the block's
// duration: 100 would leave nothing for anything else.

#include "bench/SpeechLike.h"
#include "dsp/LiveSimulator.h"
#include "dsp/WorkingRate.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

namespace phonara {
namespace {

constexpr std::size_t kBlock = 256;
constexpr double kBlockSeconds = static_cast<double>(kBlock) / kWorkingRate;

SimParams heaviest() {
    SimParams p;
    p.n_chan_ci.set(50);
    p.n_inserted_ch.set(50);
    p.n_on.set(50);
    p.envelopeDetection.set(0);  // Hilbert + FIR
    p.eas.set(true);
    return p;
}

void blockCost(benchmark::State& state, const SimParams& params, bool changing) {
    static const Signal speech = bench::speechLike(10.0);
    LiveSimulator sim(params, kWorkingRate);
    std::vector<double> out(kBlock);
    std::size_t at = 0;
    for (auto _ : state) {
        if (changing && !sim.changing()) {
            // Measure the blocks of a parameter change: two chains running.
            state.PauseTiming();
            sim.setParams(params);
            state.ResumeTiming();
        }
        sim.process(speech.data() + at, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
        at = at + 2 * kBlock <= speech.length() ? at + kBlock : 0;
    }
    state.counters["load_pct"] =
        benchmark::Counter(kBlockSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_LiveBlockDefaults(benchmark::State& state) { blockCost(state, SimParams(), false); }
void BM_LiveBlockHeaviest(benchmark::State& state) { blockCost(state, heaviest(), false); }
void BM_LiveBlockDefaultsDuringChange(benchmark::State& state) { blockCost(state, SimParams(), true); }
void BM_LiveBlockHeaviestDuringChange(benchmark::State& state) { blockCost(state, heaviest(), true); }
void BM_LiveParameterChangeSetUp(benchmark::State& state) {
    // Building the new chain: done on the processing thread at a change.
    const SimParams p = heaviest();
    LiveSimulator sim(SimParams(), kWorkingRate);
    for (auto _ : state) sim.setParams(p);
}

BENCHMARK(BM_LiveBlockDefaults);
BENCHMARK(BM_LiveBlockHeaviest);
BENCHMARK(BM_LiveBlockDefaultsDuringChange);
BENCHMARK(BM_LiveBlockHeaviestDuringChange);
BENCHMARK(BM_LiveParameterChangeSetUp)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace phonara

BENCHMARK_MAIN();
