#include "dsp/HilbertDetector.h"

#include "dsp/FirKernel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace phonara {

Signal HilbertDetector::process(const Signal& x) const {
    constexpr std::size_t kWarmUp = FirFilter::kTaps;
    Signal e(x.length(), x.rate());
    const std::size_t length = x.length();
    if (length <= kWarmUp || (sine_.silent() && cosine_.silent())) return e;

    // Both tone filters share their support (same window length); the two
    // outputs are made a block at a time and never stored whole.
    const std::size_t first = std::min(sine_.firstTap(), cosine_.firstTap());
    const std::size_t end = std::max(sine_.endTap(), cosine_.endTap());
    constexpr std::size_t kBlock = 2048;
    std::array<double, kBlock> s, c;
    for (std::size_t n = kWarmUp; n < length; n += kBlock) {
        const std::size_t count = std::min(kBlock, length - n);
        detail::firPairRange(sine_.taps().data(), cosine_.taps().data(), first, end, x.data(), n,
                             count, s.data(), c.data());
        for (std::size_t i = 0; i < count; ++i) e[n + i] = std::sqrt(s[i] * s[i] + c[i] * c[i]);
    }
    return e;
}

}  // namespace phonara
