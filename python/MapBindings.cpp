// SPDX-License-Identifier: GPL-3.0-or-later
#include "python/MapBindings.h"
#include "i18n/Translate.h"

#include "implant/ImplantMap.h"
#include "implant/MapFile.h"
#include "implant/MapPresets.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <filesystem>
#include <string>
#include <vector>

namespace py = pybind11;

namespace phonara {

namespace {

py::array_t<double> toArray(const std::vector<double>& values) {
    py::array_t<double> a(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), a.mutable_data());
    return a;
}

ImplantMap checked(std::optional<ImplantMap> map, const std::string& error) {
    if (!map) throw py::value_error(error);
    return std::move(*map);
}

}  // namespace

void bindMaps(py::module_& m) {
    py::class_<ImplantMap>(m, "Map", R"doc(A given person's implant: electrode array, insertion, place map,
frequency table and switched-off electrodes.

Map.from_file(path), Map.from_dict(d) (the file's keys), Map.preset(name,
params=None) (Map.presets() lists the names; "Paramètres" is the map the
parameters describe and simulates exactly as no map). Bad maps raise
ValueError with the file's message (naming the key).)doc")
        .def_static("from_file", [](const std::filesystem::path& path) {
            std::string error;
            return checked(MapFile::read(path.string(), error), error);
        }, py::arg("path"))
        .def_static("from_dict", [](const py::dict& d) {
            const std::string text = py::module_::import("json").attr("dumps")(d).cast<std::string>();
            std::string error;
            return checked(MapFile::parse(text, "dict", error), error);
        }, py::arg("d"))
        .def_static("preset", [](const std::string& name, const SimParams* params) {
            const auto map = MapPresets::find(name, params ? *params : SimParams());
            if (!map) throw py::value_error(formatText(translate("pas de carte prédéfinie « %s »"), name.c_str()));
            return *map;
        }, py::arg("name"), py::arg("params") = nullptr)
        .def_static("presets", &MapPresets::names)
        .def("to_dict", [](const ImplantMap& map) {
            return py::module_::import("json").attr("loads")(MapFile::toText(map));
        })
        .def("save", [](const ImplantMap& map, const std::filesystem::path& path) {
            std::string error;
            if (!MapFile::write(map, path.string(), error)) throw py::value_error(error);
        }, py::arg("path"))
        .def_readonly("name", &ImplantMap::name)
        .def_readonly("contacts", &ImplantMap::contacts)
        .def_readonly("off", &ImplantMap::off)
        .def("__repr__", [](const ImplantMap& map) { return "<phonara.Map " + map.name + ">"; });

    m.def("place_frequencies", [](const ImplantMap& map) { return toArray(map.placeFrequencies()); },
          py::arg("map"),
          "The place frequency (Hz) of every contact of the map, contact 1 (the most apical) first.");
}

}  // namespace phonara
