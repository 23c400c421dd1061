// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of decoding sound files, before any rate conversion: 60 s of
// speech-like sound in each format, as CD audio (44100 Hz stereo) and as a
// speech corpus stores it (16000 Hz mono). The counter "x_realtime" is
// seconds of sound decoded per second. The files are written once, by
// libsndfile, into a temporary folder removed at the end.

#include "bench/SpeechLike.h"
#include "sound/MessageSink.h"
#include "sound/SoundLoader.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace phonara {
namespace {

constexpr int kSeconds = 60;

struct Format {
    const char* name;
    int sndfileFormat;
};
// Indexed by the benchmarks' first argument.
const Format kFormats[] = {
    {"wav16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},  // our own WAV reader
    {"wav24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    {"wavfloat", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"flac16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"flac24", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
};

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "phonara-decode-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

Folder& folder() {
    static Folder f;
    return f;
}

// The sound written in `format` at `rate` with `channels` (the second a
// quieter copy of the first); made once.
const std::string& file(int format, int rate, int channels) {
    static std::map<std::tuple<int, int, int>, std::string> made;
    const auto key = std::make_tuple(format, rate, channels);
    auto it = made.find(key);
    if (it != made.end()) return it->second;

    static std::map<int, Signal> voices;
    auto v = voices.find(rate);
    if (v == voices.end()) v = voices.emplace(rate, bench::speechLike(kSeconds, static_cast<std::uint32_t>(rate))).first;
    const Signal& voice = v->second;
    std::vector<float> frames(std::size_t{voice.length()} * channels);
    for (std::size_t i = 0; i < voice.length(); ++i)
        for (int c = 0; c < channels; ++c) frames[i * channels + c] = static_cast<float>(voice[i] * (c == 0 ? 1.0 : 0.7));

    const std::string path = (folder().path / (std::string(kFormats[format].name) + "-" + std::to_string(rate) + "-" +
                                               std::to_string(channels)))
                                 .string();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = kFormats[format].sndfileFormat;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    if (out == nullptr) throw std::runtime_error(std::string("cannot write: ") + sf_strerror(nullptr));
    // In blocks: libsndfile's Vorbis writer crashes on one call of a minute.
    for (sf_count_t done = 0; done < voice.length(); done += 4096)
        sf_writef_float(out, frames.data() + done * channels, std::min<sf_count_t>(4096, voice.length() - done));
    sf_close(out);
    return made.emplace(key, path).first->second;
}

class Quiet : public MessageSink {
public:
    void show(const std::string& message) override { throw std::runtime_error(message); }
};

void BM_DecodeSound(benchmark::State& state) {
    const int format = static_cast<int>(state.range(0));
    const int rate = static_cast<int>(state.range(1));
    const int channels = static_cast<int>(state.range(2));
    const std::string& path = file(format, rate, channels);
    state.SetLabel(kFormats[format].name);
    Quiet sink;
    for (auto _ : state) {
        std::optional<Signal> decoded = decodeSound(path, sink);
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void formats(benchmark::internal::Benchmark* b) {
    for (int f = 0; f < static_cast<int>(std::size(kFormats)); ++f) {
        // Opus knows no 44100 Hz: its music rate is 48000 Hz.
        b->Args({f, std::string(kFormats[f].name) == "opus" ? 48000 : 44100, 2});
        b->Args({f, 16000, 1});
    }
}

BENCHMARK(BM_DecodeSound)->Apply(formats)->ArgNames({"format", "rate", "channels"})->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace phonara

BENCHMARK_MAIN();
