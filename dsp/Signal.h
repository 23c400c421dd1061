// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One channel of double-precision samples with its sampling rate.
//
// A Signal owns its samples (a vector, moved out cheaply) and is a plain
// value: copies are independent. Sounds lie in about -1..+1; envelopes and
// carriers inside the engine are unbounded reals.

#include "dsp/SampleAllocator.h"

#include <cstdint>
#include <vector>

namespace phonara {

class Signal {
public:
    using Samples = std::vector<double, SampleAllocator<double>>;

    Signal() = default;
    // `length` zero-valued samples at `rate` Hz.
    Signal(std::uint32_t length, std::uint32_t rate);
    // Takes over the given samples.
    Signal(Samples samples, std::uint32_t rate);
    // Copies the given samples.
    Signal(const std::vector<double>& samples, std::uint32_t rate);

    std::uint32_t length() const { return static_cast<std::uint32_t>(samples_.size()); }
    std::uint32_t rate() const { return rate_; }

    double operator[](std::size_t i) const { return samples_[i]; }
    double& operator[](std::size_t i) { return samples_[i]; }
    const double* data() const { return samples_.data(); }
    double* data() { return samples_.data(); }
    const Samples& samples() const { return samples_; }

    // Statistics. maxValue/minValue need at least one sample; on an empty
    // Signal mean, standardDeviation and meanPower are NaN (0/0), energy is 0.
    double maxValue() const;
    double minValue() const;
    double mean() const;
    double standardDeviation() const;  // population form: divided by length
    double energy() const;             // sum of squares
    double meanPower() const;          // energy / length

private:
    Samples samples_;
    std::uint32_t rate_ = 0;
};

}  // namespace phonara
