// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound of one trial of the digit-triplet test: the three digits one after
// the other, mixed with a speech-shaped noise at the trial's SNR, then (for a
// simulated condition) passed through the implant simulation.
//
// Conventions, all fixed so that a seed repeats a run exactly:
// - The digits come at kWorkingRate (as loadSound gives them) and are scaled
//   to one common RMS (the mean of the ten RMS values), so no digit stands out
//   by its level; a gap of kDigitGapSeconds of silence separates them.
// - The noise is made once per run from the ten digits joined together
//   (speechShapedNoise, kNoiseSeconds long, from the run's seed), so it has the
//   material's long-term spectrum; each trial reads it from an offset drawn
//   from the run's seed and the trial's number.
// - The SNR is that of mixing::mixAtSnr: the RMS of the whole triplet (gaps
//   included) over the RMS of the noise added to it.
// - Simulated: BlockProcessor with the given parameters and layout and a noise
//   generator seeded from the run's seed and the trial's number (never the
//   program's shared generator, so the window's own simulations are not
//   disturbed and a run repeats). Its output is peak-normalised as every
//   simulation is. Unprocessed: the mixture scaled to the same peak, 0.9999.
//
// Immutable after construction; make() may run on any thread, several at once.

#include "dsp/ChannelLayout.h"
#include "dsp/Signal.h"
#include "listening/DigitTriplet.h"
#include "params/SimParams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace phonara {

class TripletStimulus {
public:
    static constexpr double kDigitGapSeconds = 0.15;
    static constexpr double kNoiseSeconds = 8.0;
    static constexpr double kPeak = 0.9999;

    // `digits[d]` is the recording of digit d at kWorkingRate. Throws
    // MetricError (French message) when a digit is silent or the joined
    // digits are too short to shape a noise.
    TripletStimulus(const std::array<Signal, 10>& digits, std::uint64_t seed);

    // The three digits with their gaps, at the common level, unmixed.
    Signal speech(const DigitTriplet& triplet) const;
    // speech(triplet) plus the noise at `snrDb` (unscaled: the exact mix).
    Signal mixed(const DigitTriplet& triplet, double snrDb, std::size_t trialIndex) const;
    // What the listener hears: the mix simulated with `params` (and `layout`
    // when given), or unprocessed when `params` is null; peak kPeak. Throws
    // MetricError for an SNR outside the mixer's range, std::bad_alloc when
    // memory runs out.
    Signal make(const DigitTriplet& triplet, double snrDb, std::size_t trialIndex, const SimParams* params,
                const ChannelLayout* layout) const;

private:
    std::array<Signal, 10> digits_;
    Signal noise_;
    std::uint64_t seed_;
};

}  // namespace phonara
