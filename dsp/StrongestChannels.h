// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The n-of-m pick of one stimulation frame, shared by the whole-signal and the
// block-wise analysis so that both select exactly alike.
//
// What is picked: the largest value, then the largest value strictly below
// it, and so on, n_on times at most; among equal values (-0.0 equals +0.0)
// the lowest channel is picked and the others never are, so ties shrink the
// selection. Values at or above 1e30, at or below -1e30 and NaN never count.
//
// How: every channel is ranked at once by counting, four channels a vector
// and without a branch on the data, the counting values larger than its own;
// when two counting values are equal (seen from the ranks' sum; rare in
// speech) every channel but the first of its value is set aside and the rest
// ranked again. A channel is picked when it counts, is the first of its value
// and ranks below n_on. This costs about m x m comparisons, where picking
// the maximum n_on times mispredicted a branch at almost every new maximum.
//
// Not thread-safe: one object per thread (it holds the frame's scratch).

#include <cstdint>
#include <vector>

namespace phonara {

class StrongestChannels {
public:
    // Picks among `channels` (m >= 1) channels; allocates everything now, so
    // that pick() allocates nothing.
    explicit StrongestChannels(std::uint32_t channels);

    std::uint32_t channelCount() const { return m_; }

    // The frame's values, channelCount() entries, written by the caller
    // before each pick(); pick() does not change them.
    double* values() { return values_.data(); }
    const double* values() const { return values_.data(); }

    // Picks at most nOn channels among values()[0 .. m - 1]; returns the
    // number picked.
    std::uint32_t pick(std::uint32_t nOn);

    // After pick(): the picked channels, largest value first (as many as
    // pick() returned).
    const std::uint32_t* order() const { return order_.data(); }
    // After pick(): 1 for each picked channel, 0 for the others (m entries).
    const char* marked() const { return marked_.data(); }

private:
    std::uint32_t m_;
    std::uint32_t padded_;          // m rounded up to whole vectors of four
    std::vector<double> values_;    // padded with NaN, which never counts
    std::vector<double> index_;     // 0, 1, 2, ... as doubles, for lane masks
    std::vector<double> distinct_;  // a counting value at its first channel, else NaN
    std::vector<std::int64_t> seen_;   // all ones where an earlier channel holds the value
    std::vector<std::int64_t> larger_;  // minus the distinct larger values
    std::vector<std::uint32_t> order_;  // m + 1: the last entry takes unpicked channels
    std::vector<char> marked_;
};

}  // namespace phonara
