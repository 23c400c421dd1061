// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Windowed sine tone FIR: the band filter of the synthesis channels and the
// in-phase half of the "Hilbert + FIR" detector.

#include "dsp/FirFilter.h"

#include <cstdint>

namespace phonara {

class SineFir : public FirFilter {
public:
    // width and centre in Hz, rate in Hz.
    SineFir(double width, double centre, std::uint32_t rate)
        : FirFilter(width, centre, rate, Tone::Sine) {}
};

}  // namespace phonara
