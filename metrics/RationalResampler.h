// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Band-limited resampling by a rational factor p / q, the polyphase method the
// intelligibility metrics' authors used (MATLAB's resample): a low-pass FIR
// at the lower of the two Nyquist frequencies, the ideal (sinc) response of
// half-length 10 x max(p, q) input-rate-independent taps, Kaiser window with
// beta = 5, gain p. Output sample m sits at input time m q / p (no delay);
// the output has ceil(length x p / q) samples. Unlike dsp's Resampler it
// keeps the level (no peak normalisation) and the exact target rate.

#include "dsp/Signal.h"

#include <cstdint>
#include <vector>

namespace phonara {

class RationalResampler {
public:
    // Rates in Hz, both > 0.
    RationalResampler(std::uint32_t fromRate, std::uint32_t toRate);

    std::uint32_t fromRate() const { return fromRate_; }
    std::uint32_t toRate() const { return toRate_; }
    // `length` samples at fromRate -> ceil(length p / q) samples at toRate.
    std::vector<double> process(const double* x, std::size_t length) const;
    Signal process(const Signal& x) const;

private:
    std::uint32_t fromRate_;
    std::uint32_t toRate_;
    std::uint64_t p_ = 1;  // up
    std::uint64_t q_ = 1;  // down
    std::size_t half_ = 0;                      // the filter has 2 half_ + 1 taps
    std::vector<std::vector<double>> phases_;   // phases_[r]: taps r, r + p, ... reversed
};

}  // namespace phonara
