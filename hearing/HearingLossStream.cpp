// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing/HearingLossStream.h"

#include "hearing/NalRPrescription.h"

#include <algorithm>
#include <cmath>

namespace phonara {

namespace {

HearingLossSimulator makeSimulator(const Audiogram& audiogram, std::uint32_t rate, HearingLossStream::Frames frames) {
    if (frames.length == 0 && frames.hop == 0) return HearingLossSimulator(audiogram, rate);
    const std::size_t length = frames.length ? frames.length : HearingLossSimulator::defaultFrameLength(rate);
    return HearingLossSimulator(audiogram, rate, HearingLossSimulator::Stages{}, length,
                                frames.hop ? frames.hop : length / 2);
}

}  // namespace

HearingLossStream::HearingLossStream(const Audiogram& audiogram, std::uint32_t rate,
                                     const LevelCalibration& calibration, bool aided, Frames frames)
    : simulator_(makeSimulator(audiogram, rate, frames)),
      work_(simulator_.makeWorkspace()),
      calibration_(calibration) {
    const std::size_t n = simulator_.frameLength();
    const std::size_t hop = simulator_.hop();
    if (aided) {
        const NalRPrescription aid(audiogram);
        aidGains_.resize(n / 2 + 1);
        for (std::size_t k = 0; k < aidGains_.size(); ++k) {
            const double f = std::max(1.0, static_cast<double>(k) * rate / static_cast<double>(n));
            aidGains_[k] = std::pow(10.0, aid.insertionGainDb(f) / 20.0);
        }
    }
    // Zeros before the sound, as the whole-sound simulation pads half a frame:
    // the first frame ends with the sound's first hop.
    input_.assign(n, 0.0);
    filled_ = n - hop;
    sum_.assign(2 * hop, 0.0);
    // Primed with delay() zeros: see the header for why that is enough.
    ready_.assign(delay() + hop + 1, 0.0);
    writeAt_ = delay();
}

void HearingLossStream::process(const double* in, double* out, std::size_t count) {
    const std::size_t n = simulator_.frameLength();
    const std::size_t hop = simulator_.hop();
    // Only a frame's last 2 hop samples are not zero (all of it at half-frame hops).
    const std::size_t tail = n - 2 * hop;
    const std::size_t ring = ready_.size();
    for (std::size_t t = 0; t < count; ++t) {
        const double sample = in[t];  // out may be in
        // input_ holds the frame's older samples in [0, n - hop) and the current hop from there on.
        input_[filled_] = sample;
        ++filled_;
        if (filled_ == n) {
            double* frameIn = HearingLossSimulator::frameInput(*work_);
            std::copy(input_.begin(), input_.end(), frameIn);
            const double* y = simulator_.frame(*work_, calibration_, aidGains_.empty() ? nullptr : aidGains_.data());
            if (y)
                for (std::size_t i = 0; i < 2 * hop; ++i) sum_[i] += y[tail + i];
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
            filled_ = n - hop;
        }
        // Read after the frame: output t is the sound's sample t - delay().
        const double x = ready_[readAt_];
        readAt_ = readAt_ + 1 == ring ? 0 : readAt_ + 1;
        out[t] = x;
    }
}

}  // namespace phonara
