// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Butterworth coefficient design (numerator b, denominator a with a[0] = 1),
// kept apart from the filter objects that apply them.

#include "dsp/SecondOrderSection.h"

#include <cstdint>
#include <vector>

namespace phonara::butterworth {

struct Coefficients {
    std::vector<double> b;
    std::vector<double> a;
};

// Order 1..4; rate and cutoff in Hz.
Coefficients lowPass(int order, std::uint32_t rate, double cutoff);
// Prototype order 1..3; rate and edges in Hz. An upper edge above 0.4995 x
// rate (where the design turns unstable) is designed at 0.4995 x rate. An
// empty band (low >= high) gives b = 0, a = [1, 0, ...].
Coefficients bandPass(int order, std::uint32_t rate, double low, double high);

// The same band-pass as `order` second-order sections, for bands whose
// expanded direct form does not realise the design (see realisesBandPass).
// The poles come straight from the analog prototype's, never from the
// expanded polynomial; each section's numerator is g (1 - z^-2) with g giving
// the section gain 1 at the band's centre, so the cascade has the design's
// gain 1 there. An empty band gives no sections.
std::vector<SecondOrderSection> bandPassSections(int order, std::uint32_t rate, double low,
                                                 double high);

// Whether the direct form with coefficients `c` (from bandPass() with the
// same arguments) realises the design faithfully, which holds for most bands
// and fails for low or narrow ones, where the rounding of the expanded
// denominator moves poles onto or past the unit circle. The rule:
//  - every root of c.a lies inside the circle of radius (1 + r) / 2, r being
//    the largest radius of the designed poles (rounding may move a pole at
//    most half-way to the unit circle), checked by the Schur-Cohn step-down
//    recursion; and
//  - the direct form's magnitude response is within 1e-6 of the designed one
//    (1 at the centre, 1/sqrt(2) at both edges) at those three frequencies;
//  - the direct form's start (its first `size` outputs set to 0 with the
//    first inputs as its past) departs from the filter started at rest by at
//    most 12 times the input's bound; poles close together amplify that
//    departure into a burst at the start of the sound (some 10^4 times the
//    sound for a band ending at the highest edge).
// An empty band (all-zero numerator) is realised by its direct form.
bool realisesBandPass(const Coefficients& c, int order, std::uint32_t rate, double low,
                      double high);

}  // namespace phonara::butterworth
