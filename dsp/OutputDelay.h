// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far a simulation's output lags its input: the delay a listener or a
// sample-by-sample metric sees between an input event and its rendering. The
// output is not shifted back (it stays what the program writes); this says by
// how much to shift it when comparing.

#include "params/SimParams.h"

#include <cstdint>

namespace phonara {

// The lag in seconds (about 5.8 ms with the default parameters) at
// `workingRate` Hz: the sum of
// - the envelope detector: with "Hilbert + FIR", the windowed-tone filters,
//   centred 49.5 taps in (49.5 samples); with "Rect-LP + IIR", the 6th-order
//   Butterworth band-pass's group delay at its centre, 2 / (pi * width) for a
//   third-order prototype, averaged over the bands, plus the 350 Hz order-2
//   low-pass's sqrt(2) / (2 pi * 350);
// - the two passes of the envelope smoother (order 2 at rate / 2.4), each
//   sqrt(2) / (2 pi fc) at low frequencies;
// - the hold of each frame's sample until the next, half a frame: 0.5 / rate;
// - the synthesis filter, a windowed tone again (49.5 samples).
// Group delays are the analog prototypes' (the bilinear transform keeps them
// closely at these frequencies). The per-band delays of "Rect-LP + IIR"
// differ: low, narrow bands lag more than the mean.
double outputDelaySeconds(const SimParams& params, std::uint32_t workingRate);

}  // namespace phonara
