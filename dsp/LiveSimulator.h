// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The whole simulation for live listening: the block-wise analysis, the
// causal synthesis and a limiter, fed blocks of any size.
//
// New parameters take effect without a click: a second chain is built with
// them and runs beside the current one for kWarmUp samples (so that its
// filters and pulse density have settled; its energy estimates continue the
// current chain's, which would take seconds to settle afresh), then the output
// crosses from the old chain to the new one over kCrossfade samples along a
// raised cosine; the old chain is then dropped. Parameters that arrive while
// a change is under way replace the one waiting to start, or wait for the
// crossfade to end. With the defaults a change is heard completely within
// 70 ms of the call.
//
// The output never exceeds 0.9999 in magnitude (PeakLimiter). For one set of
// parameters the output does not depend on how the input is cut into blocks.
// Not thread-safe: one thread calls everything (process and setParams); the
// constructor, prepare and setParams allocate; process and setChain do not.

#include "dsp/AnalysisStream.h"
#include "dsp/PeakLimiter.h"
#include "dsp/SynthesisStream.h"
#include "params/SimParams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace phonara {

class LiveSimulator {
public:
    // With `layout` (read now, not kept) a given implant's bands and
    // electrodes replace the parameters' (see ChannelLayout); likewise below.
    LiveSimulator(const SimParams& params, std::uint32_t workingRate, std::int32_t seed = 1,
                  const ChannelLayout* layout = nullptr);
    ~LiveSimulator();
    LiveSimulator(const LiveSimulator&) = delete;
    LiveSimulator& operator=(const LiveSimulator&) = delete;

    // in: `count` samples at the working rate; out: `count` samples written
    // (out may be in).
    void process(const double* in, double* out, std::size_t count);
    // A chain built for new parameters: designing its filters takes a few
    // milliseconds (50 channels), so a real-time user builds it on another
    // thread with prepare and hands it over with setChain.
    struct Chain;
    struct ChainDeleter {
        void operator()(Chain* chain) const;
    };
    using ChainPtr = std::unique_ptr<Chain, ChainDeleter>;
    ChainPtr prepare(const SimParams& params, const ChannelLayout* layout = nullptr) const;  // thread-safe

    // Starts the change to `params` (copied) at the next sample.
    void setParams(const SimParams& params, const ChannelLayout* layout = nullptr) {
        setChain(prepare(params, layout));
    }
    // The same with a chain made by this simulator's prepare (taken over).
    void setChain(ChainPtr chain);
    // True while a change is warming up or crossfading.
    bool changing() const { return incoming_ != nullptr; }

    // Samples by which the output lags the input, roughly: the detectors' and
    // the synthesis filters' group delays (for the stated latency).
    static constexpr std::uint32_t kDelay = 100;
    static constexpr std::size_t kWarmUp = 1000;    // samples, 50 ms at 20000 Hz
    static constexpr std::size_t kCrossfade = 400;  // samples, 20 ms

private:
    void startIncoming(ChainPtr chain);
    void processChunk(const double* in, double* out, std::size_t count);

    std::uint32_t workingRate_;
    std::int32_t seed_;
    ChainPtr current_;
    ChainPtr incoming_;
    std::size_t incomingAge_ = 0;  // samples the incoming chain has run
    ChainPtr waiting_;
    PeakLimiter limiter_;
    std::vector<double> other_;  // the incoming chain's output of a chunk
    std::vector<double> input_;  // the chunk's input (out may be in)
};

}  // namespace phonara
