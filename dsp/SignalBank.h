// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fixed number of channels, each an owned Signal or empty until stored.
//
// Within the engine every channel of a bank has the same length and rate;
// the bank does not check it.

#include "dsp/Signal.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace phonara {

class SignalBank {
public:
    explicit SignalBank(std::uint32_t count) : channels_(count) {}

    std::uint32_t count() const { return static_cast<std::uint32_t>(channels_.size()); }

    // The channel at `index` (< count()); it must have been stored.
    const Signal& channel(std::uint32_t index) const { return *channels_.at(index); }
    Signal& channel(std::uint32_t index) { return *channels_.at(index); }
    bool hasChannel(std::uint32_t index) const { return channels_.at(index).has_value(); }

    // Stores `signal` at `index`, replacing (and releasing) any previous occupant.
    void setChannel(std::uint32_t index, Signal signal) { channels_.at(index) = std::move(signal); }

private:
    std::vector<std::optional<Signal>> channels_;
};

}  // namespace phonara
