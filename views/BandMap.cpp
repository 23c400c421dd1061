// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/BandMap.h"

#include "dsp/AnalysisStage.h"
#include "dsp/SynthesisStage.h"

namespace phonara {

BandMap BandMap::fromParams(const SimParams& params, std::uint32_t workingRate) {
    BandMap map;
    // Taken from the stages themselves, so the picture cannot drift from
    // what the run did.
    map.analysis = AnalysisStage(params, workingRate).bands();
    map.synthesis = SynthesisStage(params, workingRate).bands();
    map.shifted = params.freq_shift.get();
    map.eas = params.eas.get();
    map.acousticTop = map.eas ? params.cutoff_freq.get() : 0.0;
    return map;
}

}  // namespace phonara
