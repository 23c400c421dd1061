// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A 100-tap FIR filter holding a Hamming-windowed tone centred on tap 50
// (the base of SineFir and CosineFir).
//
// Design: the tone spans L = floor(rate * 1.53 / width) taps, at most 100 and
// made even, and the taps are scaled so that a sine at the centre frequency
// comes out with unit amplitude. A band of zero or negative width (a lower
// band edge at or above the upper one) gets all-zero taps: its output is
// silent, never NaN.
//
// Application: y[n] = sum_j taps[j] * x[n - j] for n >= 100; the first 100
// output samples are 0 (warm-up). The delay is about 50 samples.

#include "dsp/Signal.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace phonara {

class FirFilter {
public:
    static constexpr std::size_t kTaps = 100;

    // Same length and rate as x; samples 0..99 are 0.
    Signal process(const Signal& x) const;

    const std::array<double, kTaps>& taps() const { return taps_; }
    double width() const { return width_; }    // Hz
    double centre() const { return centre_; }  // Hz
    std::uint32_t rate() const { return rate_; }
    // Taps outside [firstTap(), endTap()) are zero; both are 0 for a silent filter.
    std::size_t firstTap() const { return first_; }
    std::size_t endTap() const { return end_; }
    bool silent() const { return first_ == end_; }

    // Number of windowed taps for a band of `width` Hz at `rate` Hz (0 for a
    // band of no positive width).
    static std::size_t tapCount(double width, std::uint32_t rate);

protected:
    enum class Tone { Sine, Cosine };
    FirFilter(double width, double centre, std::uint32_t rate, Tone tone);

private:
    void normalise();
    void findSupport();

    std::array<double, kTaps> taps_{};
    double width_;
    double centre_;
    std::uint32_t rate_;
    std::size_t first_ = 0;
    std::size_t end_ = 0;
};

}  // namespace phonara
