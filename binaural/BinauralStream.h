// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A listener's two ears block by block, for live listening and for long
// sounds: the stream counterpart of BinauralSimulator, fed blocks of any
// size, its memory fixed whatever the sound's length.
//
// Each ear: an implant at real levels (ImplantEarStream), an acoustic ear
// (the optional NAL-R aid and the hearing-loss simulation, frame by frame:
// HearingLossStream), the sound as it is (normal) or silence (none). Both
// ears share one input calibration and one output calibration (a digital RMS
// of 1 is BinauralSimulator::kOutputUnitRmsDbSpl), as offline; where the
// louder ear would pass kPeakLimit, a limiter turns both ears down together
// (the whole-sound simulator scales both by their common peak instead).
//
// An acoustic ear works in frames, so it lags by its frame length (offline's
// frames) or by two hops (live listening's low-delay frames); every other ear
// waits as long, so the ears keep the timing they have offline: output
// sample t is the offline result's sample t - delay().
//
// Where nothing depends on level (BinauralSimulator::levelDependent), the
// implanted ear runs today's live simulation (LiveSimulator) and the other
// ear is silent.
//
// Not thread-safe; process allocates nothing. For one sound the output does
// not depend on how it is cut into blocks.

#include "binaural/EarsSetup.h"
#include "binaural/ImplantEarStream.h"
#include "dsp/LiveSimulator.h"
#include "dsp/PeakLimiter.h"
#include "hearing/HearingLossStream.h"
#include "hearing/LevelCalibration.h"
#include "params/SimParams.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace phonara {

class BinauralStream {
public:
    // The digital RMS heard at the presentation level when the input's own
    // level is unknown (live listening): speech at a close microphone peaks
    // near full scale and its RMS sits about 26 dB below it.
    static constexpr double kLiveSpeechRms = 0.05;
    // With live listening's frames an acoustic ear reads the spectrum at
    // offline's resolution through the low-delay windows: for speech-like
    // sound its level stays within this many dB of the whole-sound result
    // (measured: babble 0.5 dB louder through the "bimodal" preset's loss).
    // The short output frames cut the long responses of recruitment's sharp
    // gains about a pure tone, which may come out up to 4 dB softer.
    static constexpr double kLiveAcousticToleranceDb = 2.0;

    // `params` and `setup` read now. `input`: the sound's calibration (offline,
    // BinauralSimulator::inputCalibration; live, liveCalibration). The left
    // implant's noise starts at `seed`, the right one's at
    // BinauralSimulator::rightSeed(seed). `frames`: the acoustic ears'
    // frames (HearingLossStream; by default the whole-sound simulation's).
    BinauralStream(const SimParams& params, const EarsSetup& setup, std::uint32_t rate,
                   const LevelCalibration& input, std::int32_t seed, HearingLossStream::Frames frames = {});
    ~BinauralStream();
    BinauralStream(const BinauralStream&) = delete;
    BinauralStream& operator=(const BinauralStream&) = delete;

    // `count` samples of each ear's sound in (the same pointer twice for a
    // mono sound), `count` samples of each ear out. Outputs may be inputs.
    void process(const double* left, const double* right, double* outLeft, double* outRight, std::size_t count);

    // Samples by which both outputs lag the offline result.
    std::size_t delay() const { return delay_; }
    bool levelDependent() const { return levelDependent_; }

    // The calibration for live sound presented at `presentationDbSpl`.
    static LevelCalibration liveCalibration(double presentationDbSpl);
    // The acoustic ears' frames for live listening: offline's ~20 ms frames
    // read every ~1.6 ms through the low-delay windows, so that an acoustic
    // ear adds about 3 ms to live listening's latency (offline's frames
    // would add their whole length, and frames short enough for the latency
    // would read the auditory filters too coarsely).
    static HearingLossStream::Frames liveFrames(std::uint32_t rate);

private:
    struct EarChain;
    void processChunk(const double* left, const double* right, double* outLeft, double* outRight,
                      std::size_t count);

    bool levelDependent_;
    std::unique_ptr<EarChain> left_, right_;
    std::size_t delay_ = 0;
    PeakLimiter limiter_;
    std::vector<double> inLeft_, inRight_;
};

}  // namespace phonara
