// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Butterworth low-pass of order 1 to 4, from the analog prototype by the
// bilinear transform with the cutoff prewarped: gain 1 at 0 Hz and 1/sqrt(2)
// at the cutoff. size() = order + 1.

#include "dsp/IirFilter.h"

#include <cstdint>

namespace phonara {

namespace butterworth {
struct Coefficients;
}

class ButterworthLowPass : public IirFilter {
public:
    // order 1..4 (std::invalid_argument otherwise), rate and cutoff in Hz,
    // 0 < cutoff < rate / 2.
    ButterworthLowPass(int order, std::uint32_t rate, double cutoff);

    double cutoff() const { return cutoff_; }
    std::uint32_t rate() const { return rate_; }

private:
    ButterworthLowPass(int order, std::uint32_t rate, double cutoff,
                       butterworth::Coefficients coefficients);

    double cutoff_;
    std::uint32_t rate_;
};

}  // namespace phonara
