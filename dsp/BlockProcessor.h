// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One simulation run computed block by block: the same doubles as
// CisProcessor for every parameter set, noise generator state and length, in
// a small fraction of its memory, with progress and cancellation.
//
// CisProcessor holds the whole bank of envelopes (channels x samples doubles)
// plus noise channels and carriers. Here the analysis runs once as a stream
// over the sound and keeps only what the synthesis needs later: the
// envelopes' peak positions (the pulse carriers' places), each channel's noise
// energy and the noise generator's state at the start of each channel. Then:
//
// - with full synchronisation (the default), the noise's weight is zero and
//   each channel's carrier is its pulses alone; the run keeps the envelope's
//   value at each peak, and the synthesis adds each pulse's reach of filter
//   taps into the output. Nothing else is kept.
// - otherwise the run also keeps the n-of-m stimulation pattern (a few values
//   per frame) and the unselected samples after the last frame; the synthesis
//   replays the envelopes from the pattern, draws each channel's noise again
//   from its saved state, and adds the channels a block at a time into the
//   output.
//
// Only the output's final scaling needs the whole sum, which is the result
// itself. Memory beyond the input and the output is a few bytes a sample at
// the defaults, 20 to 30 with noise, instead of about 160.
//
// Immutable after construction; process may run on any thread, one call at a
// time per noise generator.

#include "dsp/ChannelLayout.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/Signal.h"
#include "dsp/StimulationPattern.h"
#include "dsp/SynthesisStage.h"
#include "params/SimParams.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace phonara {

class BlockProcessor {
public:
    // Called now and then with the fraction of the run done (0 to 1, never
    // decreasing); returning false stops the run, which then gives no result.
    using Progress = std::function<bool(double fraction)>;

    // The parameters are copied, and so is `layout` when given (the bands and
    // electrode places of a given implant, as for CisProcessor).
    BlockProcessor(const SimParams& params, std::uint32_t workingRate,
                   const ChannelLayout* layout = nullptr);

    // The result of CisProcessor(params, rate).process(input, noise), or
    // nothing when `progress` asked to stop (the generator is then left as
    // it was). Advances `noise` exactly as CisProcessor does. When `pattern`
    // is given it receives the run's stimulation pattern (the one the run
    // keeps anyway, moved out at the end: no extra memory).
    std::optional<Signal> process(const Signal& input, NoiseGenerator& noise,
                                  const Progress& progress = {},
                                  StimulationPattern* pattern = nullptr) const;
    // The same for an input the caller no longer needs: without EAS (which
    // reads the input to the end) its memory becomes the output's, so the
    // run needs one sound-length array less. `input` is left empty or as it
    // was.
    std::optional<Signal> process(Signal&& input, NoiseGenerator& noise, const Progress& progress = {},
                                  StimulationPattern* pattern = nullptr) const;

    // Bytes a run over `length` samples is expected to need beyond its input,
    // its output included (for refusing a sound that would not fit before
    // starting). An estimate with a margin, not a bound: the peak lists
    // depend on the sound. With `layout` (an implant map's), its channels
    // count instead of n_inserted_ch.
    static std::uint64_t estimatedBytes(const SimParams& params, std::uint64_t length,
                                        const ChannelLayout* layout = nullptr);

private:
    // One run; with `pulsesOnly` (full synchronisation only) the second pass
    // uses the pulses alone. Such a run stops with `finite` cleared as soon
    // as an envelope is not finite, for the caller to run the general way.
    // `reusable` (the input itself or nothing) may be taken for the output
    // once the input is no longer read.
    std::optional<Signal> run(const Signal& input, Signal* reusable, NoiseGenerator& noise,
                              const Progress& progress, StimulationPattern* pattern, bool pulsesOnly,
                              bool& finite) const;
    std::optional<Signal> runAll(const Signal& input, Signal* reusable, NoiseGenerator& noise,
                                 const Progress& progress, StimulationPattern* pattern) const;

    SimParams params_;
    std::uint32_t workingRate_;
    SynthesisStage synthesis_;
    std::optional<ChannelLayout> layout_;
};

}  // namespace phonara
