// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The per-channel envelope detector of the analysis stage: one band of the
// input sound in, its envelope out (same length and rate).

#include "dsp/Signal.h"

namespace phonara {

class EnvelopeDetector {
public:
    virtual ~EnvelopeDetector() = default;
    virtual Signal process(const Signal& x) const = 0;
};

}  // namespace phonara
