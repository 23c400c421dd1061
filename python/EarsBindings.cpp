// SPDX-License-Identifier: GPL-3.0-or-later
#include "python/EarsBindings.h"

#include "batch/BatchSimulator.h"
#include "binaural/EarsSetup.h"
#include "dsp/WorkingRate.h"
#include "i18n/Translate.h"
#include "params/SimParams.h"
#include "sound/RateConversion.h"
#include "sound/SampleArray.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cstring>
#include <optional>
#include <string>

namespace py = pybind11;

namespace phonara {

namespace {

// One ear's channel (float64, full scale 1) as loaded: the working rate, then
// scaled by `gain` (its peak relative to the louder channel's).
Signal loadChannel(const py::array_t<double, py::array::c_style | py::array::forcecast>& samples,
                   std::uint64_t rate, double gain) {
    SampleArray input;
    input.data = samples.data();
    input.format = SampleFormat::Float64;
    input.frames = static_cast<std::size_t>(samples.size());
    input.channels = 1;
    input.rate = rate;
    std::string error;
    std::optional<Signal> loaded;
    {
        py::gil_scoped_release released;
        loaded = loadSampleArray(input, error);
    }
    if (!loaded) throw py::value_error(error);
    for (std::uint32_t i = 0; i < loaded->length(); ++i) (*loaded)[i] *= gain;
    return std::move(*loaded);
}

py::array_t<double> stereoArray(const Signal& left, const Signal& right) {
    const std::size_t frames = std::min(left.length(), right.length());
    py::array_t<double> out({static_cast<py::ssize_t>(frames), py::ssize_t{2}});
    double* data = out.mutable_data();
    for (std::size_t i = 0; i < frames; ++i) {
        data[2 * i] = left[i];
        data[2 * i + 1] = right[i];
    }
    return out;
}

py::tuple simulateEars(const py::array_t<double, py::array::c_style | py::array::forcecast>& left,
                       const py::array_t<double, py::array::c_style | py::array::forcecast>& right, long long rate,
                       double leftGain, double rightGain, const SimParams* params, long long seed,
                       const std::string& ears, bool isPath, std::uint32_t outputRate) {
    const SimParams used = params ? *params : SimParams();
    if (seed < 1 || seed > 2147483646)
        throw py::value_error(formatText(translate("seed doit être entre 1 et 2147483646, pas %lld"), static_cast<long long>(seed)));
    std::string error;
    const std::optional<EarsSetup> setup =
        isPath ? EarsSetup::read(ears, error) : EarsSetup::parse(ears, "", "ears", error);
    if (!setup) throw py::value_error(error);
    if (rate < 1) throw py::value_error(translate("rate doit être un nombre entier de Hz positif"));
    Signal l = loadChannel(left, static_cast<std::uint64_t>(rate), leftGain);
    Signal r = right.size() == left.size() && right.data() == left.data()
                   ? l
                   : loadChannel(right, static_cast<std::uint64_t>(rate), rightGain);
    std::pair<Signal, Signal> result;
    {
        py::gil_scoped_release released;
        result = BatchSimulator::simulateEars(l, r, used, *setup, static_cast<std::int32_t>(seed));
    }
    std::uint32_t outRate = kWorkingRate;
    if (outputRate != 0 && outputRate != kWorkingRate) {
        std::optional<Signal> a, b;
        {
            py::gil_scoped_release released;
            a = convertRate(result.first, outputRate, error);
            if (a) b = convertRate(result.second, outputRate, error);
        }
        if (!a || !b) throw py::value_error(error);
        result = {std::move(*a), std::move(*b)};
        outRate = outputRate;
    }
    return py::make_tuple(stereoArray(result.first, result.second), outRate);
}

}  // namespace

void bindEars(py::module_& m) {
    m.def("simulate_ears", &simulateEars, py::arg("left"), py::arg("right"), py::arg("rate"), py::arg("left_gain"),
          py::arg("right_gain"), py::arg("params"), py::arg("seed"), py::arg("ears"), py::arg("is_path"),
          py::arg("output_rate"));
}

}  // namespace phonara
