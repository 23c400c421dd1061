// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/Signal.h"

#include <cmath>
#include <utility>

namespace phonara {

Signal::Signal(std::uint32_t length, std::uint32_t rate) : samples_(length, 0.0), rate_(rate) {}

Signal::Signal(Samples samples, std::uint32_t rate) : samples_(std::move(samples)), rate_(rate) {}

Signal::Signal(const std::vector<double>& samples, std::uint32_t rate)
    : samples_(samples.begin(), samples.end()), rate_(rate) {}

double Signal::maxValue() const {
    double best = samples_.at(0);
    for (double x : samples_)
        if (x > best) best = x;
    return best;
}

double Signal::minValue() const {
    double best = samples_.at(0);
    for (double x : samples_)
        if (x < best) best = x;
    return best;
}

double Signal::mean() const {
    double sum = 0.0;
    for (double x : samples_) sum += x;
    return sum / static_cast<double>(samples_.size());
}

double Signal::standardDeviation() const {
    const double m = mean();
    double sum = 0.0;
    for (double x : samples_) sum += (x - m) * (x - m);
    return std::sqrt(sum / static_cast<double>(samples_.size()));
}

double Signal::energy() const {
    double sum = 0.0;
    for (double x : samples_) sum += x * x;
    return sum;
}

double Signal::meanPower() const { return energy() / static_cast<double>(samples_.size()); }

}  // namespace phonara
