// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A listener's two ears: each implanted (ImplantEarSimulator), acoustic (a
// hearing loss simulated from its audiogram, after an optional NAL-R aid),
// normal (the sound as it is) or nothing (silence). The result is stereo,
// left then right.
//
// The input is one sound per ear (a stereo file's channels; a mono sound
// feeds both). Its level is set once for both ears: the presentation level
// is the RMS of all its samples together, so a louder channel stays louder.
// The result keeps both ears on one output calibration (a digital RMS of 1
// is kOutputUnitRmsDbSpl): no ear is scaled alone, and when the loudest peak
// would clip, both ears are turned down together.
//
// An implanted ear at real levels runs block by block (ImplantEarStream):
// the engine's speed, a fixed memory, and a level within
// ImplantEarStream::kLevelToleranceDb of the whole-sound ImplantEarSimulator.
//
// Where nothing depends on level (a single implant, without real levels,
// front-end compression or residual hearing, the other ear "none"), the
// implanted ear's result is exactly the engine's of today, the other ear
// silent.

#include "binaural/EarsSetup.h"
#include "dsp/BlockProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/Signal.h"
#include "dsp/StimulationPattern.h"
#include "hearing/LevelCalibration.h"
#include "params/SimParams.h"

#include <cstdint>
#include <optional>

namespace phonara {

class BinauralSimulator {
public:
    static constexpr double kOutputUnitRmsDbSpl = 100.0;
    static constexpr double kPeakLimit = 0.9999;

    struct Stereo {
        Signal left, right;
    };
    // Each implanted ear's stimulation pattern, as the one-ear engine keeps
    // it for its figure: the frames its n-of-m selection made over the
    // sound, with the envelopes it compared (after the front-end
    // compression, when there is one). An ear that is no implant has none.
    struct Patterns {
        std::optional<StimulationPattern> left, right;
    };

    // `params` and `setup` are copied.
    BinauralSimulator(const SimParams& params, EarsSetup setup);

    const EarsSetup& setup() const { return setup_; }

    // Whether the ears work in dB SPL (otherwise the engine runs as today).
    bool levelDependent() const;
    // Whether the ears are today's single implant: an implant on the left,
    // nothing on the right, nothing level-dependent. Callers then run the
    // one-channel engine (its mono result, heard in both ears).
    bool oneImplantAsToday() const;

    // The two ears for a mono sound or a stereo sound's channels (same length
    // and rate). The left implant's noise starts at `seed`, the right one's at
    // the next seed. With `patterns`, each implanted ear's stimulation
    // pattern goes there too; the sounds are the same with or without it.
    Stereo process(const Signal& left, const Signal& right, std::int32_t seed, Patterns* patterns = nullptr) const;
    Stereo process(const Signal& mono, std::int32_t seed) const { return process(mono, mono, seed); }
    // The same, telling `progress` how far it is (0 to 1, never decreasing)
    // between its stages; when `progress` returns false the run stops there
    // and gives nothing. The result is the very one of process.
    std::optional<Stereo> process(const Signal& left, const Signal& right, std::int32_t seed,
                                  const BlockProcessor::Progress& progress, Patterns* patterns = nullptr) const;

    // Bytes a run over `length` samples per ear is expected to need beyond
    // its input, its output included (an estimate with a margin, for
    // refusing a sound that would not fit before starting). At real levels
    // an implanted ear runs block by block, in a memory of its own that does
    // not grow with the sound. `withPatterns`: the run also keeps each
    // implanted ear's stimulation pattern (counted as the one-ear engine
    // counts its own).
    std::uint64_t estimatedBytes(std::uint64_t length, bool withPatterns = false) const;

    // The calibration of a sound per ear at the presentation level.
    static LevelCalibration inputCalibration(const Signal& left, const Signal& right, double presentationDbSpl);
    // The seed of the right implant's noise.
    static std::int32_t rightSeed(std::int32_t seed);

private:
    Signal processEar(const Ear& ear, const std::optional<ImplantMap>& map, const Signal& sound,
                      const LevelCalibration& input, std::int32_t seed, StimulationPattern* pattern) const;

    SimParams params_;
    EarsSetup setup_;
};

}  // namespace phonara
