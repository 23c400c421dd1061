// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Turns the stimulation envelopes back into sound: for every channel a carrier
// mixing Gaussian noise and pulses at the envelope's peaks (weighted by
// synchronization, after matching their energies) is multiplied by the
// envelope and band-limited by a windowed-sine FIR of the channel's synthesis
// band; the channels are summed and scaled to a peak of 0.9999. With eas the
// input low-passed at cutoff_freq is added and the sum scaled again. With
// freq_shift the synthesis bands run from the frequency at the last inserted
// electrode to 9900 Hz.
//
// The parameters are read at construction.

#include "dsp/BandLayout.h"
#include "dsp/ChannelLayout.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/NoiseStream.h"
#include "dsp/Signal.h"
#include "dsp/SignalBank.h"
#include "dsp/SineFir.h"
#include "params/SimParams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace phonara {

class SynthesisStage {
public:
    // With `layout` (read now, not kept) the carrier bands are its synthesis
    // bands instead of the parameters'.
    SynthesisStage(const SimParams& params, std::uint32_t workingRate,
                   const ChannelLayout* layout = nullptr);

    // bank: n_inserted_ch envelopes of equal length; input: the unprocessed
    // sound (used by eas). The result has the bank's length at the working
    // rate, peak 0.9999 or silent.
    Signal process(const SignalBank& bank, const Signal& input, NoiseGenerator& noise) const;
    // The same, taking each channel's noise from `noise` in channel order.
    Signal process(const SignalBank& bank, const Signal& input, NoiseStream& noise) const;

    std::uint32_t channelCount() const { return bands_.count(); }
    std::uint32_t workingRate() const { return workingRate_; }
    const BandLayout& bands() const { return bands_; }
    const SineFir& channelFilter(std::uint32_t channel) const { return filters_.at(channel); }

    static constexpr double kShiftTop = 9900.0;  // Hz

    // The synthesis range of `params` (lower and upper edge of all bands, Hz)
    // when it is empty, which leaves the electric part silent: with
    // freq_shift, a last inserted electrode so shallow that its place
    // frequency lies above kShiftTop; without, fMin (or cutoff_freq with eas)
    // not below fMax. Nothing when the range holds some band.
    static std::optional<std::pair<double, double>> emptyRange(const SimParams& params);
    // The warning the programs give for such a range (French), or "".
    static std::string emptyRangeWarning(const SimParams& params);

private:
    BandLayout bands_;
    std::vector<SineFir> filters_;
    std::uint32_t workingRate_;
    double synchronization_;
    bool eas_;
    double cutoff_;
};

}  // namespace phonara
