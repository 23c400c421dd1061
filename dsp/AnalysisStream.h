// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The analysis stage run block by block: a sound fed in pieces of any size
// (1 sample, 0 samples, a whole minute) comes out as the same stimulation
// envelopes as AnalysisStage::process of the whole sound, double for double.
//
// Every step of the analysis is causal (FIR and IIR filters, the n-of-m
// selection at each frame's first sample and the hold until the next frame,
// the interaction across channels at each sample), so the stream keeps only
// the filters' memories, the current frame and the held values: its memory
// does not grow with the sound, and it adds no delay (the envelopes of a
// block are complete when process returns).
//
// The one step that looks at the whole sound is where the frames stop: the
// whole-signal analysis takes F = floor(rate / fs x N - 1) frames of a sound
// of N samples and leaves the samples after the last frame's hold unselected.
// A stream built without a length never stops taking frames, so it equals
// the whole-signal analysis of any N samples up to the end of that analysis's
// last frame; a stream told the length N equals it to the end.
//
// Not thread-safe: one stream per thread. A block shorter than
// kParallelPiece is worked on the calling thread and allocates nothing (apart
// from what the optional pattern appends, and the kept unselected samples of
// a stream told its length), so a stream can serve a real-time processing
// thread; longer blocks share their channels with one helper thread.

#include "dsp/AnalysisStage.h"
#include "dsp/HilbertDetector.h"
#include "dsp/IirFilter.h"
#include "dsp/RectifierDetector.h"
#include "dsp/StimulationPattern.h"
#include "dsp/StrongestChannels.h"
#include "params/SimParams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace phonara {

class AnalysisStream {
public:
    // The analysis of `params` (read now, not kept) at `workingRate` Hz, for
    // a sound of unknown length (live input): frames go on for ever.
    AnalysisStream(const SimParams& params, std::uint32_t workingRate, const ChannelLayout* layout = nullptr);
    // The same for a sound of exactly `totalLength` samples: the frames stop
    // where the whole-signal analysis of that many samples stops them.
    // With `layout` (read now, not kept) the bands and electrode places come
    // from it (see AnalysisStage).
    AnalysisStream(const SimParams& params, std::uint32_t workingRate, std::uint64_t totalLength,
                   const ChannelLayout* layout = nullptr);

    AnalysisStream(const AnalysisStream&) = delete;
    AnalysisStream& operator=(const AnalysisStream&) = delete;

    // The next `count` samples of the sound (`input`, at the working rate):
    // writes their envelopes to envelopes[k][0 .. count - 1] for every channel
    // k < channelCount() (the caller's arrays, not kept; they must not overlap
    // `input`). When `pattern` is given, every frame selected within these
    // samples is appended to it (its channelCount and workingRate are set if
    // it holds no frame yet). count 0 does nothing.
    void process(const double* input, std::size_t count, double* const* envelopes,
                 StimulationPattern* pattern = nullptr);

    std::uint32_t channelCount() const { return stage_.channelCount(); }
    std::uint32_t workingRate() const { return workingRate_; }
    // Samples consumed so far.
    std::uint64_t position() const { return position_; }
    // Frames selected so far.
    std::uint64_t framesSelected() const { return frameIndex_; }
    // The stage whose filters and layout the stream runs (for its bands).
    const AnalysisStage& stage() const { return stage_; }
    // The interaction weights, row j (channel j's output) then column k,
    // channelCount() x channelCount() values (AnalysisStage::interactionRows).
    const std::vector<double>& interactionRows() const { return interactionRows_; }

    // A stream told its length leaves the samples after its last frame
    // unselected (they keep their first-smoothed values). With keepUnselected
    // set before the first process call it keeps those values, so that the
    // envelopes can be rebuilt later from the pattern alone (StimulationReplay):
    // channel k's values from sample unselectedStart() on, in the order fed.
    // They are at most about two frames of samples per channel.
    void keepUnselected(bool keep) { keepUnselected_ = keep; }
    std::uint64_t unselectedStart() const { return std::min(unselectedStart_, totalLength_); }
    const std::vector<double>& unselected(std::uint32_t channel) const {
        return unselected_.at(channel);
    }

    // Blocks are cut internally into pieces of at most kPiece samples: fewer
    // when the channels are many (kPieceSamples over all channels, but at
    // least kShortestPiece), and at most the length of a sound told its
    // length. Pieces of at least kParallelPiece samples run the channels on
    // two threads.
    static constexpr std::size_t kPiece = 8192;
    static constexpr std::size_t kPieceSamples = 12 * kPiece;
    static constexpr std::size_t kShortestPiece = 1024;
    static constexpr std::size_t kParallelPiece = 1024;
    std::size_t pieceSize() const { return piece_; }

private:
    static constexpr std::uint64_t kEndless = std::numeric_limits<std::uint64_t>::max();

    AnalysisStream(const SimParams& params, std::uint32_t workingRate, std::uint64_t totalLength,
                   std::size_t piece, const ChannelLayout* layout);

    struct Channel {
        const HilbertDetector* hilbert = nullptr;      // one of the two
        const RectifierDetector* rectifier = nullptr;
        IirFilter::State bandPass;  // Rect-LP + IIR only
        IirFilter::State rectified;  // the detector's 350 Hz low-pass
        IirFilter::State firstSmoothing;
        IirFilter::State secondSmoothing;
        std::vector<double> values;  // the piece being worked on
    };

    void processPiece(const double* input, std::size_t count, double* const* envelopes,
                      std::size_t offset, StimulationPattern* pattern);
    // Channel k's envelope before the first smoothing into its values.
    void detect(std::uint32_t k, std::size_t count);
    void sample(std::size_t count, StimulationPattern* pattern);
    void select(std::size_t at, StimulationPattern* pattern);
    bool framesRemain() const {
        return frameIndex_ < frameLimit_ && nextSelect_ < totalLength_;
    }

    AnalysisStage stage_;
    std::uint32_t workingRate_;
    double frameSpan_;        // samples per frame, fs / rate
    std::uint32_t nOn_;
    std::size_t piece_;
    std::uint64_t totalLength_ = kEndless;
    std::uint64_t frameLimit_ = kEndless;
    std::vector<double> interactionRows_;  // row j: lambda^|k - j| for every k

    std::vector<Channel> channels_;
    // The last FIR-length - 1 input samples, then the current piece.
    std::vector<double> history_;
    std::vector<double*> valuePointers_;
    std::vector<IirFilter::State*> firstSmoothingPointers_;   // into channels_
    std::vector<IirFilter::State*> secondSmoothingPointers_;  // into channels_
    StrongestChannels strongest_;  // the current frame's values and picks
    std::vector<double> held_;
    bool keepUnselected_ = false;
    std::uint64_t unselectedStart_ = kEndless;
    std::vector<std::vector<double>> unselected_;

    std::uint64_t position_ = 0;
    std::uint64_t frameIndex_ = 0;  // the next frame to select
    std::uint64_t nextSelect_ = 0;  // the sample at which it is selected
    std::uint64_t holdEnd_ = 0;     // the current frame's hold ends before this sample
};

}  // namespace phonara
