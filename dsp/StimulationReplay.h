// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The end of the analysis again, from what its first run kept: the held
// envelopes are rebuilt from the stimulation pattern (the selected channels'
// values at each frame, zero for the others, held to the next frame) and the
// unselected samples after the last frame, then smoothed a second time and
// spread across channels exactly as AnalysisStream did. The detectors, the
// costly part, do not run again, and nothing channels x samples long is kept.
//
// The block-wise simulation needs the envelopes twice (once to find the
// carriers' energies, once to modulate them); replaying them costs a fraction
// of the first run and a few bytes per frame instead of the whole bank.

#include "dsp/AnalysisStream.h"
#include "dsp/IirFilter.h"
#include "dsp/StimulationPattern.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace phonara {

class StimulationReplay {
public:
    // `analysed` ran over a whole sound of known length with keepUnselected
    // set, and `pattern` holds every frame it selected. Both must outlive the
    // replay and stay unchanged.
    StimulationReplay(const AnalysisStream& analysed, const StimulationPattern& pattern);

    StimulationReplay(const StimulationReplay&) = delete;
    StimulationReplay& operator=(const StimulationReplay&) = delete;

    // The next `count` samples' envelopes into envelopes[k][0 .. count - 1],
    // equal to what the stream wrote for them. At most the sound's length in
    // all.
    void process(std::size_t count, double* const* envelopes);

    std::uint64_t position() const { return position_; }

private:
    void loadFrame(std::size_t frame);

    const AnalysisStream& analysed_;
    const StimulationPattern& pattern_;
    std::uint64_t unselectedStart_;
    std::vector<IirFilter::State> smoothing_;
    std::vector<IirFilter::State*> smoothingPointers_;  // into smoothing_
    std::vector<double> held_;
    std::vector<std::vector<double>> values_;  // the piece being worked on
    std::vector<double*> valuePointers_;
    std::size_t frame_ = 0;        // the frame whose values held_ has
    bool loaded_ = false;
    std::uint64_t position_ = 0;
};

}  // namespace phonara
