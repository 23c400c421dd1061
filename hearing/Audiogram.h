// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Hearing thresholds of one ear in dB HL at the seven audiometric frequencies
// 125, 250, 500, 1000, 2000, 4000 and 8000 Hz. Between them a threshold is
// interpolated linearly in log frequency; outside, the nearest one holds.

#include <array>

namespace phonara {

class Audiogram {
public:
    static constexpr std::array<double, 7> kFrequenciesHz = {125, 250, 500, 1000, 2000, 4000, 8000};

    // All thresholds 0 dB HL (normal hearing).
    Audiogram() = default;
    // Thresholds in the order of kFrequenciesHz; must be finite
    // (std::invalid_argument otherwise).
    explicit Audiogram(const std::array<double, 7>& thresholdsDbHl);

    const std::array<double, 7>& thresholdsDbHl() const { return thresholds_; }
    double thresholdDbHl(double frequencyHz) const;

    bool operator==(const Audiogram&) const = default;

private:
    std::array<double, 7> thresholds_{};
};

// Normal hearing threshold in free field, dB SPL, interpolated in log
// frequency from ISO 389-7:2005 (equal to ISO 226:2003's threshold of
// hearing) at the audiometric frequencies: 22.1, 11.4, 4.4, 2.4, -1.3, -5.4
// and 12.6 dB SPL from 125 to 8000 Hz. dB HL + this = dB SPL.
double normalThresholdDbSpl(double frequencyHz);

}  // namespace phonara
