// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the n-of-m selection did, in compact form: for every stimulation frame,
// the sample at which the selection was made and the channels it kept with
// their envelope values. Nothing of the held, smoothed or spread bank is kept,
// so a minute of sound costs frames x n_on entries, not channels x samples.
//
// Conventions: channels are numbered from 0, the lowest (most apical) band;
// samples are at the working rate; values are the exact doubles the selection
// compared (the envelopes after detection and the first smoothing), so the
// held envelopes can be rebuilt from the pattern bit for bit. Within a frame
// the entries are in the order the selection picked them (largest first).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace phonara {

struct StimulationPattern {
    std::uint32_t channelCount = 0;  // inserted channels (m)
    std::uint32_t workingRate = 0;   // Hz, the rate of frameStart

    // One entry per frame, in increasing order: the sample of the selection.
    std::vector<std::uint64_t> frameStart;
    // frameStart.size() + 1 entries once a frame exists: frame f's selections
    // are entries frameFirst[f] .. frameFirst[f + 1] - 1 of channel and value.
    std::vector<std::uint64_t> frameFirst;
    std::vector<std::uint16_t> channel;
    std::vector<double> value;

    std::size_t frameCount() const { return frameStart.size(); }
    std::size_t entryCount() const { return channel.size(); }
};

}  // namespace phonara
