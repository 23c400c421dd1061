// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// phonara.Map and phonara.place_frequencies: implant maps in Python, built
// on the implant library (its file rules, presets and place models).

#include <pybind11/pybind11.h>

namespace phonara {

void bindMaps(pybind11::module_& m);

}  // namespace phonara
