// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two-ear simulation in Python (phonara.simulate(..., ears=...)), built
// on the binaural library and the batch step phonara-sim --ears runs.

#include <pybind11/pybind11.h>

namespace phonara {

void bindEars(pybind11::module_& m);

}  // namespace phonara
