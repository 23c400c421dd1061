// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The synthesis made causal, for sound that arrives in blocks (live listening).
//
// Each channel's carrier mixes Gaussian noise and pulses at the peaks of its
// stimulation envelope, weighted by synchronization, is multiplied by the
// envelope and band-limited by the channel's windowed-sine FIR, as in
// SynthesisStage. What the whole-sound synthesis takes from the future is
// replaced by running estimates:
//  - a peak is known one sample after it, so each pulse sounds on the sample
//    that follows its local maximum;
//  - a pulse's height is 1 / (number of peaks in the last 501 samples)
//    instead of in the 501 samples centred on it;
//  - while fewer than 501 samples have been seen, the count of peaks is
//    scaled up to 501 samples;
//  - the pulses' energy is matched to the noise's with running means of p^2
//    and n^2 (from the 501st sample on: the plain mean over the first
//    kEnergySeconds, then an exponential mean of that time constant) instead
//    of sums over the sound. A stream that replaces another one on the same
//    sound (live listening's parameter changes) continues the other's means
//    (continueEstimates), so that the level does not jump while its own
//    would settle;
//  - instead of scaling the output to a peak of 0.9999, the channel sum is
//    multiplied by the fixed kElectricGain, so the output follows the input's
//    loudness; with eas the input low-passed at cutoff_freq is added at its own
//    level. The result is not limited here: see PeakLimiter.
//
// Every step is a per-sample recurrence and every sum is taken in a fixed
// order, so the output does not depend on how the sound is cut into blocks.
// Each channel draws its noise from its own generator (seed + channel), which
// also keeps the process-wide generator of the offline simulations untouched.

#include "dsp/NoiseGenerator.h"
#include "dsp/SynthesisStage.h"
#include "params/SimParams.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace phonara {

class SynthesisStream {
public:
    // Reads the parameters now; `seed` >= 1 starts the channels' generators.
    // With `layout` (read now, not kept) the carrier bands are its own.
    SynthesisStream(const SimParams& params, std::uint32_t workingRate, std::int32_t seed = 1,
                    const ChannelLayout* layout = nullptr);

    // envelopes[i]: `count` samples of channel i's stimulation envelope (i below
    // channelCount()); input: the same `count` samples of the unprocessed
    // sound (read only with eas); out: `count` samples written. Any count.
    void process(const double* const* envelopes, const double* input, std::size_t count, double* out);

    // Takes over the energy estimates of `previous`, a stream that has been
    // running on the same sound: each channel those of the previous channel
    // whose analysis band centre is nearest on a log scale. `centres` and
    // `previousCentres`: the analysis band centres (Hz, > 0) of this stream's
    // and of previous's channels. Call before the first process; does not
    // allocate.
    void continueEstimates(const SynthesisStream& previous, const double* centres, const double* previousCentres);

    std::uint32_t channelCount() const { return stage_.channelCount(); }
    std::uint32_t workingRate() const { return stage_.workingRate(); }
    // The stage whose bands and channel filters the stream runs.
    const SynthesisStage& stage() const { return stage_; }

    // Output per unit of channel sum: chosen so that speech at the input
    // comes out at about the same level (root mean square) with the defaults.
    static constexpr double kElectricGain = 1.5;
    static constexpr double kEnergySeconds = 0.5;
    static constexpr std::uint32_t kDensitySpan = 501;  // samples, as offline
    // Blocks at least this long share their channels with a helper thread
    // (and allocate a row per channel, for at most 16384 samples at a time);
    // shorter ones are worked on the calling thread and allocate nothing,
    // for live listening.
    static constexpr std::size_t kParallelPiece = 1024;

private:
    struct Channel {
        NoiseGenerator noise;
        double last = 0.0;        // envelope at t - 1
        double beforeLast = 0.0;  // envelope at t - 2
        std::vector<std::uint8_t> marks;  // ring of the last kDensitySpan samples
        std::uint32_t markCount = 0;
        double noiseEnergy = 0.0;  // running mean of n^2
        double pulseEnergy = 0.0;  // running mean of p^2
        std::uint64_t energyCount = 0;  // samples in the means
        std::vector<double> history;  // FIR input: kTaps past samples, then a chunk
    };

    // Channel i's next `count` (at most a chunk) samples of envelope `q`, the
    // stream's sample `start` first, band-limited into `filtered`.
    void runChannel(std::size_t i, const double* q, std::uint64_t start, std::size_t count, double* filtered);
    // The channel sum's gain and the acoustic part, on `count` samples.
    void finish(const double* input, std::size_t count, double* out);

    SynthesisStage stage_;  // bands and channel filters
    double synchronization_;
    bool eas_;
    std::vector<double> easB_, easA_;  // the acoustic low-pass
    std::vector<double> easX_, easY_;  // its past inputs and outputs, newest first
    std::uint64_t easSeen_ = 0;
    std::vector<Channel> channels_;
    std::uint64_t samples_ = 0;   // samples processed so far
    double energyFloor_;          // weight of a new sample once the warm-up is over
    std::vector<double> filtered_;
    std::vector<double> rows_;    // long blocks: each channel's band-limited row
};

}  // namespace phonara
