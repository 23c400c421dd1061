// SPDX-License-Identifier: GPL-3.0-or-later
// The metrics and mixing of the Python module phonara: phonara.metrics.stoi,
// estoi, ncm and scores, phonara.mix and phonara.speech_shaped_noise, on
// one-dimensional numpy arrays. Every rule stays in metrics/; this layer
// checks shapes, converts to float64, releases the GIL while computing and
// turns MetricError into ValueError with the library's message.

#include "metrics/Intelligibility.h"
#include "i18n/Translate.h"
#include "metrics/MetricError.h"
#include "metrics/NoiseMixer.h"
#include "metrics/SpeechShapedNoise.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace py = pybind11;
using namespace phonara;

namespace {

using Samples = py::array_t<double, py::array::c_style | py::array::forcecast>;

std::uint32_t checkedRate(long long rate, const char* name) {
    if (rate < 1 || rate > 0xffffffffLL)
        throw py::value_error(formatText(translate("%s doit être une fréquence positive en Hz, pas %lld"), name, rate));
    return static_cast<std::uint32_t>(rate);
}

Signal toSignal(const Samples& samples, std::uint32_t rate, const char* name) {
    if (samples.ndim() != 1)
        throw py::value_error(formatText(translate("%s doit être un tableau à une dimension (un son mono), pas à %s dimensions"),
                                         name, std::to_string(samples.ndim()).c_str()));
    if (samples.size() > 0xffffffffLL) throw py::value_error(formatText(translate("%s est trop long"), name));
    return Signal(std::vector<double>(samples.data(), samples.data() + samples.size()), rate);
}

py::array_t<double> toArray(const Signal& signal) {
    py::array_t<double> out(static_cast<py::ssize_t>(signal.length()));
    std::copy(signal.data(), signal.data() + signal.length(), out.mutable_data());
    return out;
}

template <typename Result, typename Compute>
Result computing(Compute compute) {
    try {
        py::gil_scoped_release release;
        return compute();
    } catch (const MetricError& e) {
        throw py::value_error(e.what());
    }
}

template <typename Metric>
auto metric(Metric m) {
    return [m](const Samples& clean, const Samples& processed, long long rate, std::optional<long long> processedRate) {
        const std::uint32_t cleanRate = checkedRate(rate, "rate");
        const Signal c = toSignal(clean, cleanRate, "clean");
        const Signal p = toSignal(processed, processedRate ? checkedRate(*processedRate, "processed_rate") : cleanRate,
                                  "processed");
        return computing<decltype(m(c, p))>([&] { return m(c, p); });
    };
}

}  // namespace

void addMetricsBindings(py::module_& m) {
    py::module_ metrics = m.def_submodule(
        "metrics", "Objective intelligibility of a processed sound against its clean reference.");
    metrics.def("stoi", metric(&intelligibility::stoi), py::arg("clean"), py::arg("processed"), py::arg("rate"),
                py::arg("processed_rate") = py::none(),
                "STOI (Taal et al. 2011) of processed against clean, both 1-D arrays; rate is clean's rate in Hz,\n"
                "processed_rate processed's (default: rate). Any rates from 1000 to 768000 Hz (resampled to 10000 Hz).\n"
                "ValueError for silence, different durations (beyond 20 ms) or under 384 ms of speech.");
    metrics.def("estoi", metric(&intelligibility::estoi), py::arg("clean"), py::arg("processed"), py::arg("rate"),
                py::arg("processed_rate") = py::none(),
                "Extended STOI (Jensen and Taal 2016); arguments and errors as stoi.");
    metrics.def("ncm", metric(&intelligibility::ncm), py::arg("clean"), py::arg("processed"), py::arg("rate"),
                py::arg("processed_rate") = py::none(),
                "Normalised covariance measure (Ma, Hu and Loizou 2009; Chen and Loizou 2011), at 16000 Hz;\n"
                "arguments as stoi. ValueError for silence, different durations or sounds under 0.5 s.");
    metrics.def(
        "scores",
        [](const Samples& clean, const Samples& processed, long long rate, std::optional<long long> processedRate) {
            const IntelligibilityScores s = metric(&intelligibility::all)(clean, processed, rate, processedRate);
            py::dict d;
            d["stoi"] = s.stoi;
            d["estoi"] = s.estoi;
            d["ncm"] = s.ncm;
            return d;
        },
        py::arg("clean"), py::arg("processed"), py::arg("rate"), py::arg("processed_rate") = py::none(),
        "The three as a dict {'stoi', 'estoi', 'ncm'}, sharing the work of stoi and estoi.");

    m.def(
        "mix",
        [](const Samples& speech, const Samples& noise, double snrDb, long long rate, unsigned long long seed,
           std::optional<long long> noiseRate, bool withOffset) -> py::object {
            const std::uint32_t speechRate = checkedRate(rate, "rate");
            const Signal s = toSignal(speech, speechRate, "speech");
            const Signal n = toSignal(noise, noiseRate ? checkedRate(*noiseRate, "noise_rate") : speechRate, "noise");
            const NoisyMix mix = computing<NoisyMix>([&] { return mixing::mixAtSnr(s, n, snrDb, seed); });
            py::array_t<double> out = toArray(mix.mixture);
            if (withOffset) return py::make_tuple(out, mix.offset);
            return out;
        },
        py::arg("speech"), py::arg("noise"), py::arg("snr_db"), py::arg("rate"), py::arg("seed") = 1,
        py::arg("noise_rate") = py::none(), py::kw_only(), py::arg("with_offset") = false,
        "speech + noise at snr_db dB, float64 at rate. Speech level: the plain RMS of the whole speech;\n"
        "noise level: the RMS of the stretch added. The noise (resampled from noise_rate to rate) starts at an\n"
        "offset drawn from seed, loops when shorter than the speech and is cut when longer.\n"
        "with_offset=True returns (mixture, offset in samples at rate).");
    m.def(
        "speech_shaped_noise",
        [](const Samples& source, long long rate, long long length, unsigned long long seed) {
            const Signal s = toSignal(source, checkedRate(rate, "rate"), "source");
            if (length < 2 || length > (1LL << 31)) throw py::value_error(translate("length doit aller de 2 à 2^31 échantillons"));
            const Signal noise = computing<Signal>(
                [&] { return mixing::speechShapedNoise(s, static_cast<std::uint32_t>(length), seed); });
            return toArray(noise);
        },
        py::arg("source"), py::arg("rate"), py::arg("length"), py::arg("seed") = 1,
        "A noise of length samples at rate with source's long-term spectrum (Welch average), random phases\n"
        "drawn from seed, and source's RMS.");
}
