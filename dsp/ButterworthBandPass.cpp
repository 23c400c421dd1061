// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/ButterworthBandPass.h"

#include "dsp/ButterworthDesign.h"

#include <utility>

namespace phonara {

namespace {

std::vector<SecondOrderSection> sectionsIfNeeded(const butterworth::Coefficients& c, int order,
                                                 std::uint32_t rate, double low, double high) {
    if (butterworth::realisesBandPass(c, order, rate, low, high)) return {};
    return butterworth::bandPassSections(order, rate, low, high);
}

}  // namespace

ButterworthBandPass::ButterworthBandPass(int order, std::uint32_t rate, double low, double high)
    : ButterworthBandPass(order, rate, low, high, butterworth::bandPass(order, rate, low, high)) {}

ButterworthBandPass::ButterworthBandPass(int order, std::uint32_t rate, double low, double high,
                                         butterworth::Coefficients coefficients)
    : ButterworthBandPass(order, rate, low, high, coefficients,
                          sectionsIfNeeded(coefficients, order, rate, low, high)) {}

ButterworthBandPass::ButterworthBandPass(int order, std::uint32_t rate, double low, double high,
                                         butterworth::Coefficients coefficients,
                                         std::vector<SecondOrderSection> sections)
    : IirFilter(order, std::move(coefficients.b), std::move(coefficients.a), std::move(sections)),
      low_(low),
      high_(high),
      rate_(rate) {}

}  // namespace phonara
