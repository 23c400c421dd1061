// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The pulse half of a synthesis channel's carrier: one pulse at each strict
// local maximum of the channel's envelope (samples 250 .. length-251), of
// height 1 / (number of maxima within +-250 samples). Envelopes of 500
// samples or fewer give no pulses.

#include "dsp/Signal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace phonara {

class PulseCarrier {
public:
    // `envelope` must outlive the carrier.
    explicit PulseCarrier(const Signal& envelope) : envelope_(envelope) {}

    Signal process() const;
    // The same pulses, listed: returns their number; positions[k] (increasing)
    // and heights[k] for k below it. Elsewhere the carrier is +0. The caller
    // keeps the two vectors to use them again.
    static std::size_t find(const Signal& envelope, std::vector<std::uint32_t>& positions,
                            std::vector<double>& heights);

    static constexpr std::uint32_t kReach = 250;  // samples on each side

private:
    const Signal& envelope_;
};

}  // namespace phonara
