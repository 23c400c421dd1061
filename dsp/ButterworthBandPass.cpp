#include "dsp/ButterworthBandPass.h"

#include "dsp/ButterworthDesign.h"

#include <utility>

namespace phonara {

ButterworthBandPass::ButterworthBandPass(int order, std::uint32_t rate, double low, double high)
    : ButterworthBandPass(order, rate, low, high,
                          butterworth::bandPass(order, rate, low, high)) {}

ButterworthBandPass::ButterworthBandPass(int order, std::uint32_t rate, double low, double high,
                                         butterworth::Coefficients coefficients)
    : IirFilter(order, std::move(coefficients.b), std::move(coefficients.a)),
      low_(low),
      high_(high),
      rate_(rate) {}

}  // namespace phonara
