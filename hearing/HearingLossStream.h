// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hearing-loss simulation (HearingLossSimulator) fed blocks of any size,
// with an optional linear hearing aid (NAL-R) in front of it.
//
// Each half frame of input completes one frame, which is worked and
// overlap-added as the whole-sound simulation does; the output lags the input
// by delay() = frameLength - 1 samples: output sample t is the whole-sound
// result's sample t - delay() (zeros before). Without an aid, the delayed
// output is HearingLossSimulator::process of the same frame length double
// for double, however the input is cut into blocks.
//
// The aid is applied on each frame's spectrum (its insertion gain at each
// bin) rather than by the whole-sound aid's 25 ms linear-phase filter, which
// would add its half length, 12.5 ms, to the delay. With the default frames,
// tones from 250 to 4000 Hz come out of the two within 1 dB of each other;
// with frames half as long (live listening's), within 5 dB (see
// HearingLossSimulator on short frames).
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
    // `frameLength`: see HearingLossSimulator (0: the default ~20 ms frames).
    // `aided`: the NAL-R aid fitted to the audiogram goes first.
    HearingLossStream(const Audiogram& audiogram, std::uint32_t rate, const LevelCalibration& calibration,
                      bool aided, std::size_t frameLength = 0);
    HearingLossStream(const HearingLossStream&) = delete;
    HearingLossStream& operator=(const HearingLossStream&) = delete;

    // `count` samples in, `count` samples out (out may be in).
    void process(const double* in, double* out, std::size_t count);

    std::size_t delay() const { return simulator_.frameLength() - 1; }
    std::size_t frameLength() const { return simulator_.frameLength(); }

private:
    HearingLossSimulator simulator_;
    HearingLossSimulator::WorkspacePtr work_;
    LevelCalibration calibration_;
    std::vector<double> aidGains_;  // per bin; empty without an aid
    std::vector<double> input_;     // the last frameLength samples, oldest first
    std::size_t filled_;            // samples of the current hop in input_
    std::vector<double> sum_;       // overlap-add of the frames, frameLength samples
    std::vector<double> ready_;     // ring of finished output, delay() + hop samples
    std::size_t readAt_ = 0, writeAt_ = 0;
    bool first_ = true;             // the first frame's leading half is padding
};

}  // namespace phonara
