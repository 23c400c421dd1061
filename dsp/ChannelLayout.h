// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The channels of one implanted ear given explicitly instead of following
// from the parameters: the analysis band and the carrier band of every active
// electrode, and where each electrode sits. The stages then take their bands
// from here and weigh the electrode interaction by the real distances; the
// stimulation rate, n_on, the envelope detection, synchronisation and EAS
// still come from the parameters.

#include "dsp/BandLayout.h"

#include <vector>

namespace phonara {

struct ChannelLayout {
    BandLayout analysis;   // one band per active electrode, channel 0 the most apical
    BandLayout synthesis;  // the carrier band of each, as many as `analysis`
    // Each active electrode's distance from the most apical contact, mm,
    // ascending, as many as `analysis`.
    std::vector<double> positions;
};

}  // namespace phonara
