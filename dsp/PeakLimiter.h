// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Keeps a stream of samples within a ceiling without clipping: where a sample
// would exceed the ceiling, the gain drops at once to what brings it exactly
// to the ceiling, then recovers towards 1 with the release time constant.
//
// The attack needs no look-ahead, so the limiter adds no delay; the gain
// falls only as far as the loudest sample requires and rises smoothly, so it
// does not click. State is per sample: the result does not depend on block
// sizes.

#include <cstddef>
#include <cstdint>

namespace phonara {

class PeakLimiter {
public:
    // rate in Hz; ceiling > 0 (magnitude); release in seconds (> 0).
    PeakLimiter(std::uint32_t rate, double ceiling = 0.9999, double release = 0.1);

    // samples[0 .. count-1] in place.
    void process(double* samples, std::size_t count);
    // Two channels in place under one gain, driven by the louder of the two
    // at each sample, so that neither is turned down alone.
    void processLinked(double* left, double* right, std::size_t count);

    double gain() const { return gain_; }  // the gain of the last sample, 0 < gain <= 1
    double ceiling() const { return ceiling_; }

private:
    double ceiling_;
    double recovery_;  // fraction of the distance to 1 recovered per sample
    double gain_ = 1.0;
};

}  // namespace phonara
