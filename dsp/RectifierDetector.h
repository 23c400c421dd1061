// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Envelope detection "Rect-LP + IIR" (method 1): a 6th-order Butterworth
// band-pass of the channel's band, full-wave rectification, then an order-2
// low-pass at 350 Hz.
//
// All detectors of one analysis stage apply the same 350 Hz low-pass: the
// stage designs it once and lends it to its detectors (shared ownership, so a
// detector never outlives the filter it uses). A detector built without one
// designs its own for its rate.

#include "dsp/ButterworthBandPass.h"
#include "dsp/ButterworthLowPass.h"
#include "dsp/EnvelopeDetector.h"

#include <cstdint>
#include <memory>

namespace phonara {

class RectifierDetector : public EnvelopeDetector {
public:
    static constexpr double kSmoothingCutoff = 350.0;  // Hz

    // Band edges and rate in Hz.
    RectifierDetector(double low, double high, std::uint32_t rate);
    RectifierDetector(double low, double high, std::uint32_t rate,
                      std::shared_ptr<const ButterworthLowPass> smoother);

    Signal process(const Signal& x) const override;

    // The order-2 350 Hz low-pass at `rate`, for sharing between detectors.
    static std::shared_ptr<const ButterworthLowPass> makeSmoother(std::uint32_t rate);

    const ButterworthBandPass& bandPass() const { return bandPass_; }
    const ButterworthLowPass& smoother() const { return *smoother_; }

private:
    ButterworthBandPass bandPass_;
    std::shared_ptr<const ButterworthLowPass> smoother_;
};

}  // namespace phonara
