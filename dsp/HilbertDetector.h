// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Envelope detection "Hilbert + FIR" (method 0): a windowed sine and cosine
// FIR of the channel's band form a quadrature pair; the envelope is
// sqrt(s^2 + c^2). The first 100 samples are 0 (FIR warm-up).

#include "dsp/CosineFir.h"
#include "dsp/EnvelopeDetector.h"
#include "dsp/SineFir.h"

#include <cstdint>

namespace phonara {

class HilbertDetector : public EnvelopeDetector {
public:
    // Band width and centre in Hz, rate in Hz.
    HilbertDetector(double width, double centre, std::uint32_t rate)
        : sine_(width, centre, rate), cosine_(width, centre, rate) {}

    Signal process(const Signal& x) const override;

    const SineFir& sine() const { return sine_; }
    const CosineFir& cosine() const { return cosine_; }

private:
    SineFir sine_;
    CosineFir cosine_;
};

}  // namespace phonara
