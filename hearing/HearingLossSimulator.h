// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an ear with a sensorineural hearing loss hears, for a normal listener.
//
// From an audiogram, two published stages in the short-time spectrum (frames
// of about 20 ms, square-root Hann windows, half overlap, perfect
// reconstruction when nothing changes):
//   1. spectral smearing (Baer & Moore 1993): each frame's power spectrum is
//      spread by broadened auditory filters and recombined with the original
//      phases, so that a normal ear's filters see the impaired ear's
//      excitation pattern; each frame keeps its energy (the overlap-add of
//      such spectra would otherwise lose some);
//   2. loudness recruitment with threshold elevation (Moore & Glasberg 1993,
//      as in Nejime & Moore 1997): in each auditory-filter band the level is
//      expanded about 100 dB SPL so that the impaired threshold maps to the
//      normal threshold: softer sounds vanish, louder ones grow faster.
// A flat 0 dB HL audiogram changes nothing (up to rounding).
//
// Levels come from the calibration (dB SPL of a unit-RMS sound). The
// simulator is immutable; `process` may run on several threads at once.

#include "dsp/Signal.h"
#include "hearing/Audiogram.h"
#include "hearing/LevelCalibration.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace phonara {

class HearingLossSimulator {
public:
    // Which stages run; both by default. One alone shows its own effect.
    struct Stages {
        bool smearing = true;
        bool recruitment = true;
    };

    // `rate` in Hz, > 0 (std::invalid_argument otherwise).
    HearingLossSimulator(const Audiogram& audiogram, std::uint32_t rate);
    HearingLossSimulator(const Audiogram& audiogram, std::uint32_t rate, Stages stages);
    // With frames of `frameLength` samples (a power of two >= 64) instead of
    // the ~20 ms of the default: shorter frames for a shorter delay when
    // streamed (HearingLossStream), at a coarser frequency resolution. Bins
    // then grow wider than the narrowest auditory filters, so recruitment
    // reads each band's power scaled half-way (in dB) to one ERB's share of
    // it: a broad sound would otherwise read too loud, a tone does not.
    // Levels then differ from the default frames' by a few dB (tones softer,
    // noise louder).
    HearingLossSimulator(const Audiogram& audiogram, std::uint32_t rate, Stages stages, std::size_t frameLength);
    // Frames of `frameLength` samples taken every `hop` samples, for streaming
    // with a short delay at the default frames' resolution. `hop` is a power
    // of two, at least 8, at most frameLength / 2 (std::invalid_argument
    // otherwise); frameLength / 2 is the square-root Hann framing above. A
    // shorter hop selects the low-delay windows of Mauler & Martin (2007, "A
    // low delay, variable resolution, perfect reconstruction spectral
    // analysis-synthesis system for speech enhancement", EUSIPCO, 222-226):
    // an analysis window rising over frameLength - hop samples and falling
    // over the last `hop`, so that the spectrum keeps the frame's resolution,
    // and a synthesis window over the last 2 hop samples only, their product
    // a Hann window of 2 hop samples, which overlap-adds to one at `hop`. The
    // stream's delay is then 2 hop - 1 samples instead of frameLength - 1.
    // The smeared power that recruitment reads carries the energy
    // restoration that the square-root Hann frame of the same samples needs,
    // so that levels read about as the whole-sound simulation's do.
    // Such frames are for streaming only: process() throws std::logic_error.
    HearingLossSimulator(const Audiogram& audiogram, std::uint32_t rate, Stages stages, std::size_t frameLength,
                         std::size_t hop);
    ~HearingLossSimulator();
    HearingLossSimulator(HearingLossSimulator&&) noexcept;
    HearingLossSimulator& operator=(HearingLossSimulator&&) noexcept;

    const Audiogram& audiogram() const { return audiogram_; }
    std::uint32_t rate() const { return rate_; }
    std::size_t frameLength() const { return frameLength_; }
    // Samples between frames: frameLength() / 2 unless the low-delay windows are on.
    std::size_t hop() const { return hop_; }
    bool lowDelay() const { return hop_ * 2 < frameLength_; }

    // Same length and rate as `sound`, which must be at the simulator's rate
    // (std::invalid_argument otherwise). No delay.
    Signal process(const Signal& sound, const LevelCalibration& calibration) const;

    // One frame at a time, for streaming: a workspace per stream (allocated
    // once), whose frameInput() takes frameLength() samples of sound (before
    // the window); frame() then returns the windowed frame to overlap-add at
    // hop() intervals, or nullptr for a silent frame (nothing to add); with the
    // low-delay windows only its last 2 hop() samples are not zero. With
    // `aidGains` (frameLength() / 2 + 1 linear gains, one per FFT bin) the
    // frame first goes through that linear aid. The returned frame lives in
    // the workspace until its next use. Allocates nothing.
    struct Workspace;
    struct WorkspaceDeleter {
        void operator()(Workspace* work) const;
    };
    using WorkspacePtr = std::unique_ptr<Workspace, WorkspaceDeleter>;
    WorkspacePtr makeWorkspace() const;
    static double* frameInput(Workspace& work);
    const double* frame(Workspace& work, const LevelCalibration& calibration, const double* aidGains) const;

    // The power of two nearest `seconds` at `rate`, at least 64 samples.
    static std::size_t frameLengthFor(std::uint32_t rate, double seconds);
    // The default frames' length at `rate` (about 20 ms).
    static std::size_t defaultFrameLength(std::uint32_t rate) { return frameLengthFor(rate, 0.02); }

private:
    struct Plans;
    // The aid and the smearing on the workspace's spectrum of the frame in
    // its time buffer (the frame through an analysis window), the smeared
    // energy restored as `synthesis` will weigh it; leaves the result's power
    // and returns the restoring factor (1 without smearing).
    double aidAndSmear(Workspace& work, const double* aidGains, const std::vector<double>& synthesis) const;

    Audiogram audiogram_;
    std::uint32_t rate_;
    std::size_t frameLength_;
    std::size_t hop_;
    std::vector<double> window_;  // square-root Hann, for analysis and synthesis
    // The low-delay pair (empty at half-frame hops).
    std::vector<double> lowDelayAnalysis_, lowDelaySynthesis_;
    // Smearing: per output bin, the first input bin and its normalised weights.
    std::vector<std::size_t> smearFirst_;
    std::vector<std::vector<double>> smearWeights_;
    bool smears_ = false;
    // Recruitment: per bin, its band [lo, hi) in bins and its expansion exponent.
    std::vector<std::size_t> bandLo_, bandHi_;
    std::vector<double> bandScale_;  // 1, or one ERB's share of a band wider than it
    std::vector<double> expansion_;
    std::unique_ptr<Plans> plans_;
};

// Equivalent rectangular bandwidth of a normal auditory filter, Hz:
// ERB = 24.7 (4.37 F + 1), F in kHz (Glasberg & Moore 1990, Hear. Res. 47:103-138, eq. 3).
double equivalentRectangularBandwidthHz(double frequencyHz);

// Weight of a roex(p) filter at normalised distance g = |f - fc| / fc:
// W(g) = (1 + p g) exp(-p g), with p = 4 fc / ERB for a filter of that ERB
// (Patterson et al. 1982, JASA 72:1788-1803; Glasberg & Moore 1990, eq. 2).
double roexWeight(double normalisedDistance, double p);

// How many times wider than normal the auditory filters are at a loss in dB
// HL: 1 up to 20 dB HL, then growing linearly to 3 at 60 dB HL (the
// "moderate" broadening of Baer & Moore 1993, JASA 94:1229-1241) and on to
// 4 at 80 dB HL and beyond (filters about three to four times normal width
// in severe losses, Moore 2007, "Cochlear hearing loss", ch. 3).
double filterBroadening(double lossDbHl);

// Recruitment's expansion exponent N at a frequency: levels L in dB SPL map
// to 100 + N (L - 100), so that the impaired threshold (normal threshold +
// loss) maps to the normal one and 100 dB SPL stays put (Moore & Glasberg
// 1993, JASA 94:2050-2062: N = (100 - normal) / (100 - impaired)). The
// impaired threshold is held at most at 95 dB SPL.
double recruitmentExponent(double lossDbHl, double frequencyHz);

}  // namespace phonara
