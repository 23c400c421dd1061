// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Converts a Signal to another sampling rate: anti-aliasing low-pass, linear
// interpolation to the new length, then peak normalisation. Short signals can
// end a few hertz away from the target; the rate is stored as computed.

#include "dsp/Interpolator.h"
#include "dsp/PeakNormaliser.h"
#include "dsp/Signal.h"

#include <cstdint>

namespace phonara {

class Resampler {
public:
    // A copy of x.
    Signal process(const Signal& x) const;
    // x at about `target` Hz, peak-normalised; an unscaled copy when the rates are equal.
    Signal toRate(const Signal& x, std::uint32_t target) const;

private:
    Interpolator interpolator_;
    PeakNormaliser normaliser_;
};

}  // namespace phonara
