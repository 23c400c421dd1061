// SPDX-License-Identifier: GPL-3.0-or-later
#include "python/DescribeBindings.h"
#include "i18n/Translate.h"

#include "batch/BatchSimulator.h"
#include "batch/BuildInfo.h"
#include "implant/ImplantMap.h"
#include "methods/EarsDescription.h"
#include "methods/MethodsDescription.h"
#include "binaural/EarsSetup.h"

#include <pybind11/stl.h>

#include <optional>
#include <string>

namespace py = pybind11;

namespace phonara {

void bindDescribe(py::module_& m) {
    m.def(
        "describe",
        [](const SimParams* given, const ImplantMap* map, std::int32_t seed, const std::string& noise,
           const std::string& language, const std::string& ears, bool isPath) {
            const std::optional<MethodsDescription::Language> chosen = MethodsDescription::languageFromName(language);
            if (!chosen) throw py::value_error(formatText(translate("language attend \"en\" ou \"fr\", pas \"%s\""), language.c_str()));
            if (noise != "frozen" && noise != "fresh")
                throw py::value_error(formatText(translate("noise attend \"frozen\" ou \"fresh\", pas \"%s\""), noise.c_str()));
            const SimParams params = given ? *given : SimParams();
            std::optional<ChannelLayout> layout;
            MethodsDescription::Context context;
            if (map) {
                if (const std::string problem = map->problem(); !problem.empty()) throw py::value_error(problem);
                layout = map->layout(params);
                if (layout) context.mapName = map->name;
            }
            context.version = BatchSimulator::version();
            context.build = buildCommit();
            context.seed = seed;
            context.noise = noise;
            if (!ears.empty()) {
                if (map) throw py::value_error(translate("ears ne se combine pas avec map (chaque oreille nomme sa carte)"));
                std::string error;
                const std::optional<EarsSetup> setup =
                    isPath ? EarsSetup::read(ears, error) : EarsSetup::parse(ears, "", "ears", error);
                if (!setup) throw py::value_error(error);
                return EarsDescription(params, *setup, context).text(*chosen);
            }
            return MethodsDescription(params, layout ? &*layout : nullptr, context).text(*chosen);
        },
        py::arg("params"), py::arg("map"), py::arg("seed"), py::arg("noise"), py::arg("language"),
        py::arg("ears") = "", py::arg("is_path") = false);
}

}  // namespace phonara
