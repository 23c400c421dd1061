#include "dsp/NoiseCarrier.h"

namespace phonara {

Signal NoiseCarrier::process(NoiseGenerator& generator) const {
    Signal n(length_, rate_);
    for (std::uint32_t t = 0; t < length_; ++t) n[t] = generator.gaussian();
    return n;
}

}  // namespace phonara
