// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/StimulationReplay.h"

#include "dsp/FirKernel.h"
#include "dsp/TwoThreads.h"

#include <algorithm>

namespace phonara {

StimulationReplay::StimulationReplay(const AnalysisStream& analysed,
                                     const StimulationPattern& pattern)
    : analysed_(analysed),
      pattern_(pattern),
      unselectedStart_(analysed.unselectedStart()) {
    const std::uint32_t m = analysed.channelCount();
    smoothing_.assign(m, analysed.stage().smoother().makeState());
    for (auto& state : smoothing_) smoothingPointers_.push_back(&state);
    held_.assign(m, 0.0);
    values_.assign(m, std::vector<double>(analysed.pieceSize()));
    valuePointers_.resize(m);
    for (std::uint32_t k = 0; k < m; ++k) valuePointers_[k] = values_[k].data();
}

void StimulationReplay::loadFrame(std::size_t frame) {
    std::fill(held_.begin(), held_.end(), 0.0);
    for (std::uint64_t e = pattern_.frameFirst[frame]; e < pattern_.frameFirst[frame + 1]; ++e)
        held_[pattern_.channel[e]] = pattern_.value[e];
    frame_ = frame;
    loaded_ = true;
}

void StimulationReplay::process(std::size_t count, double* const* envelopes) {
    const std::uint32_t m = analysed_.channelCount();
    const std::size_t frames = pattern_.frameCount();
    for (std::size_t offset = 0; offset < count;) {
        const std::size_t n = std::min(analysed_.pieceSize(), count - offset);
        const std::uint64_t end = position_ + n;
        std::uint64_t t = position_;
        while (t < end) {
            if (t >= unselectedStart_) {
                // After the last frame: the values the selection left alone.
                for (std::uint32_t k = 0; k < m; ++k)
                    std::copy_n(analysed_.unselected(k).data() + (t - unselectedStart_), end - t,
                                valuePointers_[k] + (t - position_));
                t = end;
                break;
            }
            // The last frame selected at or before t gives its values (of
            // two frames at one sample, the second). A sound too short for
            // frames is all unselected, so frames exist here.
            std::size_t f = loaded_ ? frame_ : 0;
            while (f + 1 < frames && pattern_.frameStart[f + 1] <= t) ++f;
            if (!loaded_ || f != frame_) loadFrame(f);
            const std::uint64_t next = f + 1 < frames ? pattern_.frameStart[f + 1] : unselectedStart_;
            const std::uint64_t stop = std::min(next, end);
            for (std::uint32_t k = 0; k < m; ++k)
                std::fill(valuePointers_[k] + (t - position_), valuePointers_[k] + (stop - position_),
                          held_[k]);
            t = stop;
        }
        const auto& smoother = analysed_.stage().smoother();
        const auto& rows = analysed_.interactionRows();
        // The channels are smoothed six at a time, side by side.
        constexpr std::size_t kGroup = 6;
        const std::size_t groups = (m + kGroup - 1) / kGroup;
        auto smooth = [&](std::size_t group) {
            const std::size_t k = group * kGroup;
            smoother.processBlocksInPlace(smoothingPointers_.data() + k, valuePointers_.data() + k,
                                          std::min<std::size_t>(kGroup, m - k), n);
        };
        auto mix = [&](std::size_t j) {
            detail::mixRange(valuePointers_.data(), rows.data() + j * m, m, 0, n, envelopes[j] + offset);
        };
        if (n >= AnalysisStream::kParallelPiece && m > 1) {
            detail::forEachOnTwoThreads(groups, smooth);
            detail::forEachOnTwoThreads(m, mix);
        } else {
            for (std::size_t g = 0; g < groups; ++g) smooth(g);
            for (std::uint32_t j = 0; j < m; ++j) mix(j);
        }
        position_ = end;
        offset += n;
    }
}

}  // namespace phonara
