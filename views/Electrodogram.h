// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The electrodogram of a simulation run: for every inserted channel, when the
// n-of-m selection kept it and how strongly. It reads a StimulationPattern and
// keeps, beside it, the largest value of every channel over short bins of
// time, so a picture of a whole minute at thousands of frames per second is
// made from the bins and a zoomed one from the frames themselves.
//
// Channel 0 is the lowest band (the most apical electrode). Values below 0
// (a smoothing overshoot) count as 0.

#include "dsp/StimulationPattern.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace phonara {

class Electrodogram {
public:
    Electrodogram() = default;
    // Shares `pattern` (not null). `binSamples`: the width of the bins in
    // samples of the pattern's rate (>= 1).
    explicit Electrodogram(std::shared_ptr<const StimulationPattern> pattern, std::uint32_t binSamples = 20);

    std::uint32_t channelCount() const { return pattern_ ? pattern_->channelCount : 0; }
    const StimulationPattern* pattern() const { return pattern_.get(); }
    // The largest selected value of the whole run (0 when nothing was kept).
    double peak() const { return peak_; }
    // Values below this fraction of peak() (-40 dB) are drawn as nothing: a
    // band that is only just selected in a pause is silent to the listener,
    // and a blank row must mean a silent band.
    static constexpr double kDrawnFloor = 0.01;
    double drawnFloor() const { return kDrawnFloor * peak_; }

    // The largest selected value of every channel over `columns` equal columns
    // from `begin` to `end` seconds: channelCount() rows of `columns` values,
    // row-major, 0 where the channel was not selected.
    std::vector<float> columnPeaks(double begin, double end, std::size_t columns) const;

private:
    std::shared_ptr<const StimulationPattern> pattern_;
    std::uint32_t binSamples_ = 1;
    std::size_t binCount_ = 0;
    std::vector<float> bins_;  // channel-major: bins_[channel * binCount_ + bin]
    double peak_ = 0.0;
};

}  // namespace phonara
