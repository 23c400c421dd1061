// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Changes the number of samples of a Signal by linear interpolation; the rate
// follows the length (rounded to the nearest Hz, halves away from zero).

#include "dsp/Signal.h"

#include <cstdint>

namespace phonara {

class Interpolator {
public:
    // A copy of x.
    Signal process(const Signal& x) const;
    // x stretched or shrunk to `length` samples (1 <= length <= x.length()).
    Signal toLength(const Signal& x, std::uint32_t length) const;
};

}  // namespace phonara
