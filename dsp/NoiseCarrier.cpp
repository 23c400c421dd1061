// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/NoiseCarrier.h"

namespace phonara {

Signal NoiseCarrier::process(NoiseGenerator& generator) const {
    Signal n(length_, rate_);
    generator.fillGaussian(n.data(), length_);
    return n;
}

}  // namespace phonara
