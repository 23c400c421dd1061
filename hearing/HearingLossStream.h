// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hearing-loss simulation (HearingLossSimulator) fed blocks of any size,
// with an optional linear hearing aid (NAL-R) in front of it.
//
// Each hop of input completes one frame, which is worked and overlap-added as
// the whole-sound simulation does. With half-frame hops (the default) the
// output lags the input by delay() = frameLength - 1 samples: output sample t
// is the whole-sound result's sample t - delay() (zeros before), and without
// an aid it is HearingLossSimulator::process of the same frame length double
// for double, however the input is cut into blocks. With a shorter hop (the
// low-delay windows, for live listening) the delay is 2 hop - 1 samples and
// the result is the same simulation read through other windows: levels
// within a dB or two of the whole-sound result's, not the same doubles.
//
// The aid is applied on each frame's spectrum (its insertion gain at each
// bin) rather than by the whole-sound aid's 25 ms linear-phase filter, which
// would add its half length, 12.5 ms, to the delay. With the default frames,
// tones from 250 to 4000 Hz come out of the two within 1 dB of each other;
// with frames half as long, or through live listening's low-delay windows,
// within 5 dB (see HearingLossSimulator on short frames, and the tests).
//
// Not thread-safe; process allocates nothing.

#include "hearing/Audiogram.h"
#include "hearing/HearingLossSimulator.h"
#include "hearing/LevelCalibration.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace phonara {

class HearingLossStream {
public:
    // The frames (see HearingLossSimulator). A length of 0: the default ~20 ms
    // frames; a hop of 0: half the length. `{}` is both zeros.
    struct Frames {
        std::size_t length;
        std::size_t hop;
    };

    // `aided`: the NAL-R aid fitted to the audiogram goes first.
    HearingLossStream(const Audiogram& audiogram, std::uint32_t rate, const LevelCalibration& calibration,
                      bool aided, Frames frames = {});
    HearingLossStream(const HearingLossStream&) = delete;
    HearingLossStream& operator=(const HearingLossStream&) = delete;

    // `count` samples in, `count` samples out (out may be in).
    void process(const double* in, double* out, std::size_t count);

    std::size_t delay() const { return 2 * simulator_.hop() - 1; }
    std::size_t frameLength() const { return simulator_.frameLength(); }
    std::size_t hop() const { return simulator_.hop(); }

private:
    HearingLossSimulator simulator_;
    HearingLossSimulator::WorkspacePtr work_;
    LevelCalibration calibration_;
    std::vector<double> aidGains_;  // per bin; empty without an aid
    std::vector<double> input_;     // the last frameLength samples, oldest first
    std::size_t filled_;            // where the next sample goes in input_
    std::vector<double> sum_;       // overlap-add of the frames' last 2 hop samples
    std::vector<double> ready_;     // ring of finished output, delay() + hop samples
    std::size_t readAt_ = 0, writeAt_ = 0;
    bool first_ = true;             // the first frame's finished hop is padding
};

}  // namespace phonara
