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
    // The same pulses written to r[0 .. envelope.length() - 1]. Returns the
    // number of pulses; their positions are marks[0 .. count - 1] in
    // increasing order (the caller keeps `marks` to use it again).
    static std::size_t fill(const Signal& envelope, double* r, std::vector<std::uint32_t>& marks);

    static constexpr std::uint32_t kReach = 250;  // samples on each side

private:
    const Signal& envelope_;
};

}  // namespace phonara
