// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Butterworth band-pass of prototype order 1 to 3 (a filter of twice that
// order), from the analog prototype by the low-pass to band-pass substitution
// and the bilinear transform with prewarped edges: the -3 dB points fall on
// the two edges, gain 1 at their prewarped geometric centre. size() =
// 2 * order + 1.
//
// An upper edge above 0.4995 x rate is designed at 0.4995 x rate: at the
// Nyquist frequency and just below it the recursion is unstable. A band whose
// lower edge is not below its upper edge passes nothing (all-zero numerator).
//
// The design runs in the direct form wherever that form realises it
// faithfully (butterworth::realisesBandPass: poles well inside the unit circle
// and the designed gains at the centre and edges), otherwise as the cascade of
// second-order sections of butterworth::bandPassSections. The choice is made
// here, at construction, and shown by runsAsSections().

#include "dsp/IirFilter.h"

#include <cstdint>
#include <vector>

namespace phonara {

namespace butterworth {
struct Coefficients;
}

class ButterworthBandPass : public IirFilter {
public:
    // order 1..3 (std::invalid_argument otherwise), rate and edges in Hz,
    // 0 < low < high < rate / 2.
    ButterworthBandPass(int order, std::uint32_t rate, double low, double high);

    double low() const { return low_; }
    double high() const { return high_; }
    std::uint32_t rate() const { return rate_; }

private:
    ButterworthBandPass(int order, std::uint32_t rate, double low, double high,
                        butterworth::Coefficients coefficients);
    ButterworthBandPass(int order, std::uint32_t rate, double low, double high,
                        butterworth::Coefficients coefficients,
                        std::vector<SecondOrderSection> sections);

    double low_;
    double high_;
    std::uint32_t rate_;
};

}  // namespace phonara
