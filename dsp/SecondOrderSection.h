// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One second-order section of a recursive filter, the building block of a
// filter run as a cascade:
//   y[n] = b[0] x[n] + b[1] x[n-1] + b[2] x[n-2] - a[1] y[n-1] - a[2] y[n-2],
// with a[0] = 1 (not used).

#include <array>

namespace phonara {

struct SecondOrderSection {
    std::array<double, 3> b{};
    std::array<double, 3> a{1.0, 0.0, 0.0};
};

}  // namespace phonara
