// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// phonara.describe: the methods description phonara-sim --describe prints.

#include <pybind11/pybind11.h>

namespace phonara {

void bindDescribe(pybind11::module_& m);

}  // namespace phonara
