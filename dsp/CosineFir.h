// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windowed cosine tone FIR: the quadrature half of the "Hilbert + FIR"
// detector.

#include "dsp/FirFilter.h"

#include <cstdint>

namespace phonara {

class CosineFir : public FirFilter {
public:
    // width and centre in Hz, rate in Hz.
    CosineFir(double width, double centre, std::uint32_t rate)
        : FirFilter(width, centre, rate, Tone::Cosine) {}
};

}  // namespace phonara
