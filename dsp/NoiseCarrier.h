// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The noise half of a synthesis channel's carrier: `length` Gaussian values
// drawn in order from a generator.

#include "dsp/NoiseGenerator.h"
#include "dsp/Signal.h"

#include <cstdint>

namespace phonara {

class NoiseCarrier {
public:
    NoiseCarrier(std::uint32_t length, std::uint32_t rate) : length_(length), rate_(rate) {}

    Signal process(NoiseGenerator& generator) const;

private:
    std::uint32_t length_;
    std::uint32_t rate_;
};

}  // namespace phonara
