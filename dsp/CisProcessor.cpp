// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/CisProcessor.h"

#include "dsp/NoiseStream.h"

namespace phonara {

CisProcessor::CisProcessor(const SimParams& params, std::uint32_t workingRate,
                           const ChannelLayout* layout)
    : analysis_(params, workingRate, layout), synthesis_(params, workingRate, layout) {}

Signal CisProcessor::process(const Signal& input, StimulationPattern* pattern) const {
    return process(input, NoiseGenerator::shared(), pattern);
}

Signal CisProcessor::process(const Signal& input, NoiseGenerator& noise,
                             StimulationPattern* pattern) const {
    // The noise depends only on the channel count and the length: it is drawn
    // on a helper thread while the analysis runs.
    NoiseStream stream(noise, synthesis_.channelCount(), input.length(), synthesis_.workingRate());
    const SignalBank bank = analysis_.process(input, pattern);
    return synthesis_.process(bank, input, stream);
}

}  // namespace phonara
