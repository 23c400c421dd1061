// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/TestRecord.h"

namespace phonara {

AdaptiveTrack replayTrack(const TestRecord& record) {
    AdaptiveTrack track(record.rule);
    for (const TrialRecord& trial : record.trials) track.record(trial.right);
    return track;
}

}  // namespace phonara
