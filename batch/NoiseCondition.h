// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One speech-in-noise condition of phonara-sim (--noise-file FILE or
// --make-speech-noise, with one --snr): every input is mixed with the noise at
// the SNR before it is simulated, the mixture written beside the result.
//
// The mixture is mixing::mixAtSnr's (speech level: the plain RMS of the whole
// input; the noise looped or cut from an offset drawn from the batch's seed),
// then scaled to a peak of 0.9999 like every loaded sound, which keeps the SNR.
// With --make-speech-noise the noise of each input is
// mixing::speechShapedNoise(input, its length, seed): the input's own
// long-term spectrum with random phases, at the input's RMS.

#include "batch/Manifest.h"
#include "dsp/Signal.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace phonara {

class NoiseCondition {
public:
    // `noise`: the noise file as loaded (working rate), shared by every job;
    // null for speech-shaped noise made from each input.
    NoiseCondition(std::shared_ptr<const Signal> noise, std::string noiseSha256, double snrDb, std::int32_t seed);

    // "_snr-5", "_snr0", "_snr2.5": what the condition adds to the names.
    std::string suffix() const;
    // "<base>_cis0.wav" becomes "<base><suffix>_cis0.wav" (the same for .par).
    std::string renamed(const std::string& output) const;
    // The mixture beside the result "<base><suffix>_cis0.wav": "<base><suffix>.wav".
    static std::string mixturePath(const std::string& wavOutput);

    // `speech` mixed at the SNR, peak 0.9999; the noise's digest, the SNR and
    // the offset are recorded in `row`. MetricError when no mixture can be
    // made (a silent input, an input too short to shape a noise from).
    Signal mix(const Signal& speech, ManifestRow& row) const;

    // Two ears' sounds (loadSoundPerEar's pair) mixed with one noise, the
    // same in both ears, its level set against the speech of both ears
    // together (the RMS of all their samples), so that a louder ear stays
    // louder; both scaled by one factor, the louder peak at 0.9999. A pair of
    // identical channels (a mono input) gives mix()'s mixture in both.
    // Recorded and refused as mix().
    std::pair<Signal, Signal> mixEars(const Signal& left, const Signal& right, ManifestRow& row) const;

    double snrDb() const { return snr_; }

private:
    std::shared_ptr<const Signal> noise_;
    std::string noiseSha256_;
    double snr_;
    std::int32_t seed_;
};

}  // namespace phonara
