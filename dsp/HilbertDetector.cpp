// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/HilbertDetector.h"

#include "dsp/FirKernel.h"

#include <algorithm>
#include <cmath>

namespace phonara {

Signal HilbertDetector::process(const Signal& x) const {
    constexpr std::size_t kWarmUp = FirFilter::kTaps;
    Signal e(x.length(), x.rate());
    const std::size_t length = x.length();
    if (length <= kWarmUp || (sine_.silent() && cosine_.silent())) return e;

    // Both tone filters share their support (same window length); their
    // outputs are never stored, only the magnitude.
    const std::size_t first = std::min(sine_.firstTap(), cosine_.firstTap());
    const std::size_t end = std::max(sine_.endTap(), cosine_.endTap());
    detail::firMagnitudeRange(sine_.taps().data(), cosine_.taps().data(), first, end, x.data(), kWarmUp,
                              length - kWarmUp, e.data() + kWarmUp);
    return e;
}

}  // namespace phonara
