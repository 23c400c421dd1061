// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What happens to a trial's mixture (speech plus noise at the trial's SNR)
// before the listener hears it, for every kind of material:
// - unprocessed (no parameters): the mixture scaled to the peak kPeak, one
//   channel;
// - simulated, without ears: BlockProcessor with the parameters and layout,
//   peak-normalised as every simulation is, one channel;
// - simulated through ears: BinauralSimulator with the parameters and the
//   ears setup, one channel per ear, exactly as that simulator gives them;
//   ears that amount to today's single implant (nothing level-dependent)
//   take the one-channel path above.
// The simulation's noise is seeded from the run's seed and the trial's
// number (never the program's shared generator, so the window's own
// simulations are not disturbed and a run repeats).
//
// Immutable after construction; render() may run on any thread, several at once.

#include "binaural/EarsSetup.h"
#include "dsp/ChannelLayout.h"
#include "dsp/Signal.h"
#include "listening/TrialSound.h"
#include "params/SimParams.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace phonara {

class TrialSimulation {
public:
    static constexpr double kPeak = 0.9999;

    // Unprocessed when `params` is empty; `layout` and `ears` count only with parameters.
    TrialSimulation(std::optional<SimParams> params, std::optional<ChannelLayout> layout,
                    std::optional<EarsSetup> ears, std::uint64_t runSeed);

    TrialSound render(Signal mixture, std::size_t trialIndex) const;

    // The engine's noise seed of trial `trialIndex` (1 .. 2^31 - 2).
    std::int32_t noiseSeed(std::size_t trialIndex) const;
    // SplitMix64's finaliser: a trial's own seed from a run's seed and its number.
    static std::uint64_t mixSeed(std::uint64_t seed, std::uint64_t index);

private:
    std::optional<SimParams> params_;
    std::optional<ChannelLayout> layout_;
    std::optional<EarsSetup> ears_;
    std::uint64_t runSeed_;
};

}  // namespace phonara
