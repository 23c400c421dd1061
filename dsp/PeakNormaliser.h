// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Scales a Signal so that its largest magnitude is 0.9999; a silent Signal
// stays silent. A finite Signal gives finite samples whatever its peak, down
// to the smallest subnormal. Stateless; the input is left unchanged.

#include "dsp/Signal.h"

namespace phonara {

class PeakNormaliser {
public:
    static constexpr double kPeak = 0.9999;
    Signal process(const Signal& x) const;
    // The same scaling written over x.
    void processInPlace(Signal& x) const;
};

}  // namespace phonara
