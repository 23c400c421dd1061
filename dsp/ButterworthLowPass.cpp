// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/ButterworthLowPass.h"

#include "dsp/ButterworthDesign.h"

#include <utility>

namespace phonara {

ButterworthLowPass::ButterworthLowPass(int order, std::uint32_t rate, double cutoff)
    : ButterworthLowPass(order, rate, cutoff, butterworth::lowPass(order, rate, cutoff)) {}

ButterworthLowPass::ButterworthLowPass(int order, std::uint32_t rate, double cutoff,
                                       butterworth::Coefficients coefficients)
    : IirFilter(order, std::move(coefficients.b), std::move(coefficients.a)),
      cutoff_(cutoff),
      rate_(rate) {}

}  // namespace phonara
