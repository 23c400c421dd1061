// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The mixtures of a sentence test's trials: one recorded sentence mixed with
// a speech-shaped noise at the trial's SNR. As for the digits: the sentences
// come at kWorkingRate and are scaled to one common RMS (the mean of their
// RMS values), the noise is made once per run from the sentences joined
// (speechShapedNoise, kNoiseSeconds long, from the run's seed), each trial
// reads it from an offset drawn from the run's seed and the trial's number,
// and the SNR is mixing::mixAtSnr's (the RMS of the whole recording over the
// RMS of the noise added). TrialSimulation then makes what the listener
// hears.
//
// Immutable after construction; mixed() may run on any thread, several at once.

#include "dsp/Signal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace phonara {

class SentenceStimulus {
public:
    static constexpr double kNoiseSeconds = 8.0;

    // `sentences` at kWorkingRate, at least one. Throws MetricError (French
    // message) when a sentence is silent or all together are too short to
    // shape a noise.
    SentenceStimulus(const std::vector<Signal>& sentences, std::uint64_t seed);

    std::size_t size() const { return sentences_.size(); }
    // Sentence `sentence` (an index into the list given) at the common level, unmixed.
    const Signal& speech(std::size_t sentence) const { return sentences_.at(sentence); }
    // speech(sentence) plus the noise at `snrDb` (unscaled: the exact mix).
    Signal mixed(std::size_t sentence, double snrDb, std::size_t trialIndex) const;

private:
    std::vector<Signal> sentences_;
    Signal noise_;
    std::uint64_t seed_;
};

}  // namespace phonara
