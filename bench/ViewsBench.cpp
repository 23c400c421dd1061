// SPDX-License-Identifier: GPL-3.0-or-later
// Benchmarks of the pictures: the models of a processed sound (two
// spectrograms, the electrodogram's bins, the band map) and a redraw of the
// whole figure at window and export sizes, on 60 s of speech-like sound at
// 10000 pps with n_on 12 (the most frames and entries a default-sized run
// makes).

#include "bench/SpeechLike.h"
#include "dsp/CisProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/WorkingRate.h"
#include "views/FigureExport.h"
#include "views/FigureRenderer.h"
#include "views/SoundViews.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <map>
#include <memory>

namespace phonara::bench {
namespace {

struct Run {
    Signal source;
    Signal processed;
    std::shared_ptr<const StimulationPattern> pattern;
    SimParams params;
};

// One simulation per length, shared by the benchmarks (the pattern is the
// simulation's, as in the program).
const Run& runOf(double seconds) {
    static std::map<double, std::unique_ptr<Run>> runs;
    auto& run = runs[seconds];
    if (!run) {
        run = std::make_unique<Run>();
        run->params.rate.set(10000.0);
        run->source = speechLike(seconds);
        auto pattern = std::make_shared<StimulationPattern>();
        NoiseGenerator noise;
        run->processed = CisProcessor(run->params, kWorkingRate).process(run->source, noise, pattern.get());
        run->pattern = std::move(pattern);
    }
    return *run;
}

void BM_Spectrogram(benchmark::State& state) {
    const Signal x = speechLike(static_cast<double>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Spectrogram::compute(x));
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.range(0)) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

// Everything the views of a processed sound are drawn from, as the views
// window computes it after a simulation: the source's spectrogram (kept by
// the simulation in the program, counted here), the processed sound's, the
// electrodogram's bins and the band map.
void BM_ProcessedViews(benchmark::State& state) {
    const Run& run = runOf(static_cast<double>(state.range(0)));
    for (auto _ : state) {
        auto source = std::make_shared<const Spectrogram>(Spectrogram::compute(run.source));
        benchmark::DoNotOptimize(
            SoundViews::ofProcessed("voix_cis0.wav", run.processed, "voix.wav", source, run.pattern, run.params));
    }
    state.counters["frames"] = static_cast<double>(run.pattern->frameCount());
    state.counters["entries"] = static_cast<double>(run.pattern->entryCount());
}

// A redraw after a resize: the whole figure from the models into an image of
// the window's size (width x height in the arguments), whole sound or 1 s.
void BM_Redraw(benchmark::State& state) {
    const Run& run = runOf(60.0);
    static const SoundViews views = SoundViews::ofProcessed(
        "voix_cis0.wav", run.processed, "voix.wav",
        std::make_shared<const Spectrogram>(Spectrogram::compute(run.source)), run.pattern, run.params);
    const auto width = static_cast<int>(state.range(0));
    const auto height = static_cast<int>(state.range(1));
    const TimeSpan span = state.range(2) ? TimeSpan{20.0, 21.0} : TimeSpan{0.0, views.duration};
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height), &cairo_surface_destroy);
    for (auto _ : state) {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
        drawFigure(cr.get(), views, FigureLayout::arrange(views, width, height, 1.25, span), FigureStyle{});
        cairo_surface_flush(surface.get());
    }
}

// The simulation itself with and without recording the pattern (argument 1
// records it), 60 s at 10000 pps.
void BM_SimulationPattern(benchmark::State& state) {
    const Run& run = runOf(60.0);
    const CisProcessor processor(run.params, kWorkingRate);
    for (auto _ : state) {
        StimulationPattern pattern;
        NoiseGenerator noise;
        benchmark::DoNotOptimize(processor.process(run.source, noise, state.range(0) ? &pattern : nullptr));
    }
}

BENCHMARK(BM_SimulationPattern)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Spectrogram)->Arg(1)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessedViews)->Arg(10)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Redraw)
    ->ArgNames({"w", "h", "zoomed"})
    ->Args({1100, 700, 0})
    ->Args({1100, 700, 1})
    ->Args({1920, 1150, 0})
    ->Args({1600, 1000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace phonara::bench

BENCHMARK_MAIN();
