// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound of one trial as played: one channel for both ears, or one per
// ear when the trial went through a listener's two ears.

#include "dsp/Signal.h"

#include <optional>

namespace phonara {

struct TrialSound {
    Signal left;                  // the only channel when `right` is empty
    std::optional<Signal> right;  // same length and rate as `left`

    bool stereo() const { return right.has_value(); }
};

}  // namespace phonara
