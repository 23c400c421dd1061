// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tick positions and labels for the figure's axes. Labels follow French
// typography: a decimal comma, a thin space before the thousands.

#include <string>
#include <vector>

namespace phonara {

struct Tick {
    double value;
    std::string label;
};

// About `wanted` ticks (>= 2) at round steps (1, 2 or 5 times a power of ten)
// covering [lo, hi]; none when the range is empty or not finite.
std::vector<Tick> linearTicks(double lo, double hi, int wanted);
// Ticks at 1, 2 and 5 times the powers of ten within [lo, hi] (lo > 0); only
// the powers of ten when there would be more than `most` of them.
std::vector<Tick> logTicks(double lo, double hi, int most);
// `value` with `decimals` digits after the decimal comma.
std::string frenchNumber(double value, int decimals);
// The same in the language in use: the decimal comma in French, the point in
// English (the thin-space grouping of large numbers reads well in both).
std::string figureNumber(double value, int decimals);
// A mismatch in octaves as the pictures write it: "+0,85 oct.", "-0,20 oct.".
std::string signedOctaves(double octaves);

}  // namespace phonara
