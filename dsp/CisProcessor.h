// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One simulation run: the analysis stage turns a sound into one stimulation
// envelope per inserted channel, the synthesis stage turns them back into an
// audible sound of the same length at the working rate, peak 0.9999 (or
// silent).
//
// The parameter set is read at construction and while processing; it must
// outlive the processor and stay unchanged meanwhile.

#include "dsp/AnalysisStage.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/Signal.h"
#include "dsp/StimulationPattern.h"
#include "dsp/SynthesisStage.h"
#include "params/SimParams.h"

#include <cstdint>

namespace phonara {

class CisProcessor {
public:
    // With `layout` (read now, not kept) the bands and electrode places of a
    // given implant replace those the parameters describe.
    CisProcessor(const SimParams& params, std::uint32_t workingRate,
                 const ChannelLayout* layout = nullptr);

    // Draws the noise from the process-wide generator. With `pattern` (owned
    // by the caller, overwritten), also the n-of-m selection of every
    // stimulation frame; the output is the same with or without.
    Signal process(const Signal& input, StimulationPattern* pattern = nullptr) const;
    // Draws the noise from `noise` (batch work: one generator per file).
    Signal process(const Signal& input, NoiseGenerator& noise,
                   StimulationPattern* pattern = nullptr) const;

    const AnalysisStage& analysis() const { return analysis_; }
    const SynthesisStage& synthesis() const { return synthesis_; }

private:
    AnalysisStage analysis_;
    SynthesisStage synthesis_;
};

}  // namespace phonara
