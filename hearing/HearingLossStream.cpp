// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing/HearingLossStream.h"

#include "hearing/NalRPrescription.h"

#include <algorithm>
#include <cmath>

namespace phonara {

namespace {

HearingLossSimulator makeSimulator(const Audiogram& audiogram, std::uint32_t rate, std::size_t frameLength) {
    if (frameLength == 0) return HearingLossSimulator(audiogram, rate);
    return HearingLossSimulator(audiogram, rate, HearingLossSimulator::Stages{}, frameLength);
}

}  // namespace

HearingLossStream::HearingLossStream(const Audiogram& audiogram, std::uint32_t rate,
                                     const LevelCalibration& calibration, bool aided, std::size_t frameLength)
    : simulator_(makeSimulator(audiogram, rate, frameLength)),
      work_(simulator_.makeWorkspace()),
      calibration_(calibration) {
    const std::size_t n = simulator_.frameLength();
    const std::size_t hop = n / 2;
    if (aided) {
        const NalRPrescription aid(audiogram);
        aidGains_.resize(n / 2 + 1);
        for (std::size_t k = 0; k < aidGains_.size(); ++k) {
            const double f = std::max(1.0, static_cast<double>(k) * rate / static_cast<double>(n));
            aidGains_[k] = std::pow(10.0, aid.insertionGainDb(f) / 20.0);
        }
    }
    // The whole-sound simulation pads half a frame of zeros before the sound.
    input_.assign(n, 0.0);
    filled_ = hop;
    sum_.assign(n, 0.0);
    // Primed with delay() zeros: see the header for why that is enough.
    ready_.assign(n - 1 + hop + 1, 0.0);
    writeAt_ = n - 1;
}

void HearingLossStream::process(const double* in, double* out, std::size_t count) {
    const std::size_t n = simulator_.frameLength();
    const std::size_t hop = n / 2;
    const std::size_t ring = ready_.size();
    for (std::size_t t = 0; t < count; ++t) {
        const double sample = in[t];  // out may be in
        // input_ holds the previous hop in [0, hop) and the current one from hop on.
        input_[filled_] = sample;
        ++filled_;
        if (filled_ == n) {
            double* frameIn = HearingLossSimulator::frameInput(*work_);
            std::copy(input_.begin(), input_.end(), frameIn);
            const double* y = simulator_.frame(*work_, calibration_, aidGains_.empty() ? nullptr : aidGains_.data());
            if (y)
                for (std::size_t i = 0; i < n; ++i) sum_[i] += y[i];
            // The first hop of the sum is final now; the first frame's is the padding.
            if (!first_) {
                for (std::size_t i = 0; i < hop; ++i) {
                    ready_[writeAt_] = sum_[i];
                    writeAt_ = writeAt_ + 1 == ring ? 0 : writeAt_ + 1;
                }
            }
            first_ = false;
            std::copy(sum_.begin() + static_cast<std::ptrdiff_t>(hop), sum_.end(), sum_.begin());
            std::fill(sum_.begin() + static_cast<std::ptrdiff_t>(hop), sum_.end(), 0.0);
            std::copy(input_.begin() + static_cast<std::ptrdiff_t>(hop), input_.end(), input_.begin());
            filled_ = hop;
        }
        // Read after the frame: output t is the sound's sample t - delay().
        const double x = ready_[readAt_];
        readAt_ = readAt_ + 1 == ring ? 0 : readAt_ + 1;
        out[t] = x;
    }
}

}  // namespace phonara
