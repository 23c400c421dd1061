// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the intelligibility metrics on a minute of speech-like sound
// against a noisy copy: each metric alone and the three together, with both
// sounds at the simulator's 20000 Hz and with a 44100 Hz reference.

#include "SpeechLike.h"
#include "metrics/Intelligibility.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using phonara::Signal;

Signal noisy(const Signal& clean) {
    Signal out = clean;
    std::uint64_t state = 12345;
    for (std::uint32_t n = 0; n < out.length(); ++n) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        out[n] += 0.05 * (static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5);
    }
    return out;
}

struct Pair {
    Signal clean;
    Signal processed;
};

const Pair& pair(std::uint32_t cleanRate) {
    static const Pair at20000{phonara::bench::speechLike(60.0, 20000), noisy(phonara::bench::speechLike(60.0, 20000))};
    static const Pair at44100{phonara::bench::speechLike(60.0, 44100), at20000.processed};
    return cleanRate == 44100 ? at44100 : at20000;
}

void BM_Stoi(benchmark::State& state) {
    const Pair& p = pair(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(phonara::intelligibility::stoi(p.clean, p.processed));
}
void BM_Estoi(benchmark::State& state) {
    const Pair& p = pair(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(phonara::intelligibility::estoi(p.clean, p.processed));
}
void BM_Ncm(benchmark::State& state) {
    const Pair& p = pair(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(phonara::intelligibility::ncm(p.clean, p.processed));
}
// The three as phonara-sim --score and Python compute them together.
void BM_AllThree(benchmark::State& state) {
    const Pair& p = pair(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(phonara::intelligibility::all(p.clean, p.processed));
}

}  // namespace

// The argument is the clean sound's rate; the processed one is at 20000 Hz.
BENCHMARK(BM_Stoi)->Arg(20000)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Estoi)->Arg(20000)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ncm)->Arg(20000)->Arg(44100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllThree)->Arg(20000)->Arg(44100)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
