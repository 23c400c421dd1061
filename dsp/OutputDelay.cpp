// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/OutputDelay.h"

#include "dsp/BandLayout.h"

#include <cmath>
#include <numbers>

namespace phonara {

namespace {

// Every windowed-tone filter is centred between taps 49 and 50.
constexpr double kWindowedToneDelaySamples = 49.5;
// The rectifier detector's low-pass, Hz.
constexpr double kRectifierCutoff = 350.0;

// Group delay at 0 Hz of an order-2 Butterworth low-pass: sqrt(2) / omega_c.
double lowPassDelay(double cutoff) { return std::numbers::sqrt2 / (2.0 * std::numbers::pi * cutoff); }

}  // namespace

double outputDelaySeconds(const SimParams& params, std::uint32_t workingRate) {
    const double fs = workingRate;
    double detector = kWindowedToneDelaySamples / fs;
    if (params.envelopeDetection.get() == 1) {
        // A third-order Butterworth prototype delays 2 s per rad/s at 0 Hz;
        // the low-pass to band-pass mapping makes that 2 * 2 / bandwidth in
        // rad/s at the band's centre.
        // The analysis bands, as the analysis stage lays them out.
        const BandLayout bands = layOutBands(params.eas.get() ? params.cutoff_freq.get() : params.fMin.get(),
                                             params.fMax.get(), params.n_inserted_ch.get());
        double sum = 0.0;
        std::uint32_t counted = 0;
        for (std::uint32_t c = 0; c < bands.count(); ++c) {
            if (!(bands.width[c] > 0.0)) continue;
            sum += 2.0 / (std::numbers::pi * bands.width[c]);
            ++counted;
        }
        detector = (counted ? sum / counted : 0.0) + lowPassDelay(kRectifierCutoff);
    }
    const double rate = params.rate.get();
    const double smoothing = 2.0 * lowPassDelay(rate / 2.4);
    const double hold = 0.5 / rate;
    const double synthesis = kWindowedToneDelaySamples / fs;
    return detector + smoothing + hold + synthesis;
}

}  // namespace phonara
