#include "dsp/CisProcessor.h"

#include "dsp/NoiseStream.h"

namespace phonara {

CisProcessor::CisProcessor(const SimParams& params, std::uint32_t workingRate)
    : params_(params), analysis_(params, workingRate), synthesis_(params, workingRate) {}

Signal CisProcessor::process(const Signal& input) const {
    return process(input, NoiseGenerator::shared());
}

Signal CisProcessor::process(const Signal& input, NoiseGenerator& noise) const {
    // The noise depends only on the channel count and the length: it is drawn
    // on a helper thread while the analysis runs.
    NoiseStream stream(noise, synthesis_.channelCount(), input.length(), synthesis_.workingRate());
    const SignalBank bank = analysis_.process(input);
    return synthesis_.process(bank, input, stream);
}

}  // namespace phonara
