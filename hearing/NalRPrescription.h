// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A linear hearing aid fitted by the NAL-R prescription (Byrne & Dillon 1986,
// "The National Acoustic Laboratories' (NAL) new procedure for selecting the
// gain and frequency response of a hearing aid", Ear Hear. 7(4): 257-265):
//     IG(f) = X + 0.31 H(f) + k(f),   X = 0.15 (H500 + H1000 + H2000) / 3,
// insertion gain IG in dB, H the hearing threshold in dB HL, and k(f) = -17,
// -8, -3, 1, 1, -1, -2, -2, -2 dB at 250, 500, 750, 1000, 1500, 2000, 3000,
// 4000 and 6000 Hz. A negative prescribed gain is fitted as 0 dB. Below 250
// and above 6000 Hz the nearest prescribed gain holds. Thresholds between the
// audiogram's frequencies are interpolated in log frequency.
//
// Applied as a linear-phase FIR filter (frequency sampling with a Hann
// window, FFT convolution), its delay removed so that the output lines up with the input.

#include "dsp/Signal.h"
#include "hearing/Audiogram.h"

#include <array>
#include <cstdint>
#include <vector>

namespace phonara {

class NalRPrescription {
public:
    static constexpr std::array<double, 9> kFrequenciesHz = {250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000};

    explicit NalRPrescription(const Audiogram& audiogram);

    // Insertion gains in dB at kFrequenciesHz, negatives fitted as 0.
    const std::array<double, 9>& insertionGainsDb() const { return gains_; }
    // The fitted gain at any frequency (interpolated in log frequency).
    double insertionGainDb(double frequencyHz) const;

    // The sound through the aid: same length and rate, no delay.
    Signal process(const Signal& sound) const;

    // The aid's FIR kernel (odd length, linear phase) at `rate` Hz.
    std::vector<double> kernel(std::uint32_t rate) const;

private:
    std::array<double, 9> gains_{};
};

// The NAL-R formula itself, before negatives are fitted as 0 (Byrne & Dillon 1986).
std::array<double, 9> nalRInsertionGainsDb(const Audiogram& audiogram);

}  // namespace phonara
