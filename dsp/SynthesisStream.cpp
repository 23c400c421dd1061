// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/SynthesisStream.h"

#include "dsp/ButterworthLowPass.h"
#include "dsp/FirKernel.h"
#include "dsp/TwoThreads.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace phonara {

namespace {

constexpr std::size_t kTaps = FirFilter::kTaps;
// Blocks are processed in chunks of at most this many samples, so that the
// working arrays have a fixed size whatever the caller's block size.
constexpr std::size_t kChunk = 256;
// Long blocks are shared between two threads this many samples at a time.
constexpr std::size_t kLongestPiece = 16384;

}  // namespace

SynthesisStream::SynthesisStream(const SimParams& params, std::uint32_t workingRate, std::int32_t seed,
                                 const ChannelLayout* layout)
    : stage_(params, workingRate, layout),
      synchronization_(params.synchronization.get()),
      eas_(params.eas.get()),
      energyFloor_(1.0 / (kEnergySeconds * workingRate)),
      filtered_(kChunk) {
    if (eas_) {
        const ButterworthLowPass lowPass(2, workingRate, params.cutoff_freq.get());
        easB_ = lowPass.b();
        easA_ = lowPass.a();
        easX_.assign(easB_.size(), 0.0);
        easY_.assign(easA_.size(), 0.0);
    }
    const std::uint32_t m = stage_.channelCount();
    channels_.reserve(m);
    for (std::uint32_t i = 0; i < m; ++i) {
        // Distinct, valid seeds whatever `seed` is (the generator wants >= 1).
        const std::int64_t s = (static_cast<std::int64_t>(std::max(seed, 1)) - 1 + 7919 * std::int64_t{i}) %
                                   2147483646 +
                               1;
        Channel& c = channels_.emplace_back();
        c.noise = NoiseGenerator(static_cast<std::int32_t>(s));
        c.marks.assign(kDensitySpan, 0);
        c.history.assign(kTaps + kChunk, 0.0);
    }
}

void SynthesisStream::continueEstimates(const SynthesisStream& previous, const double* centres,
                                        const double* previousCentres) {
    const std::size_t m = previous.channels_.size();
    if (m == 0) return;
    for (std::size_t i = 0; i < channels_.size(); ++i) {
        // The previous channel whose analysis band is nearest on a log scale.
        std::size_t nearest = 0;
        double distance = std::numeric_limits<double>::infinity();
        for (std::size_t j = 0; j < m; ++j) {
            const double d = std::fabs(std::log(centres[i] / previousCentres[j]));
            if (d < distance) {
                distance = d;
                nearest = j;
            }
        }
        const Channel& from = previous.channels_[nearest];
        Channel& to = channels_[i];
        to.noiseEnergy = from.noiseEnergy;
        to.pulseEnergy = from.pulseEnergy;
        to.energyCount = from.energyCount;
    }
}

void SynthesisStream::process(const double* const* envelopes, const double* input, std::size_t count,
                              double* out) {
    const std::size_t m = channels_.size();
    if (count >= kParallelPiece && m > 1) {
        // Long blocks (offline sound): each channel over a piece of the block
        // on one of two threads, into its own row, then the rows summed in
        // channel order, as the chunks below sum them: the same doubles. The
        // pieces keep the rows' memory fixed whatever the block's length.
        for (std::size_t done = 0; done < count;) {
            const std::size_t piece = std::min(kLongestPiece, count - done);
            rows_.resize(m * piece);
            detail::forEachOnTwoThreads(m, [&](std::size_t i) {
                for (std::size_t at = 0; at < piece;) {
                    const std::size_t n = std::min(kChunk, piece - at);
                    runChannel(i, envelopes[i] + done + at, samples_ + at, n, rows_.data() + i * piece + at);
                    at += n;
                }
            });
            double* o = out + done;
            std::fill(o, o + piece, 0.0);
            for (std::size_t i = 0; i < m; ++i) {
                const double* row = rows_.data() + i * piece;
                for (std::size_t t = 0; t < piece; ++t) o[t] += row[t];
            }
            finish(input + done, piece, o);
            samples_ += piece;
            done += piece;
        }
        return;
    }
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kChunk, count - done);
        std::fill(out + done, out + done + n, 0.0);
        for (std::size_t i = 0; i < m; ++i) {
            runChannel(i, envelopes[i] + done, samples_, n, filtered_.data());
            for (std::size_t t = 0; t < n; ++t) out[done + t] += filtered_[t];
        }
        finish(input + done, n, out + done);
        samples_ += n;
        done += n;
    }
}

void SynthesisStream::runChannel(std::size_t i, const double* q, std::uint64_t start, std::size_t count,
                                 double* filtered) {
    const double s = synchronization_;
    const double noiseWeight = 1.0 - s;
    Channel& c = channels_[i];
    double* u = c.history.data() + kTaps;
    auto slot = static_cast<std::uint32_t>(start % kDensitySpan);
    std::uint64_t seen = start;
    for (std::size_t t = 0; t < count; ++t) {
        // A strict local maximum at t - 1, now that q[t] is known.
        const bool peak = seen >= 2 && c.last > c.beforeLast && c.last > q[t];
        c.markCount -= c.marks[slot];
        c.marks[slot] = peak ? 1 : 0;
        c.markCount += c.marks[slot];
        if (++slot == kDensitySpan) slot = 0;
        // While the ring is still filling, the peaks counted so far
        // span fewer than kDensitySpan samples: scale the count up to
        // the whole span, or the first pulses of a chain (a count of 1,
        // 2, ...) would be far too tall and weigh in the pulse energy
        // estimate, and so hush the pulses, for seconds.
        const double span = static_cast<double>(std::min<std::uint64_t>(seen + 1, kDensitySpan));
        const double p = peak ? span / (static_cast<double>(kDensitySpan) * c.markCount) : 0.0;
        const double n = c.noise.gaussian();

        // Running means: the plain mean while it is young, then
        // exponential. They start once the ring is full, as the heights
        // of the first pulses rest on too few peaks and would bias them.
        if (seen + 1 >= kDensitySpan) {
            const double w = std::max(1.0 / static_cast<double>(++c.energyCount), energyFloor_);
            c.noiseEnergy += w * (n * n - c.noiseEnergy);
            c.pulseEnergy += w * (p * p - c.pulseEnergy);
        }
        const double match = c.pulseEnergy > 0.0 ? std::sqrt(c.noiseEnergy / c.pulseEnergy) : 0.0;

        u[t] = q[t] * (s * (p * match) + noiseWeight * n);
        c.beforeLast = c.last;
        c.last = q[t];
        ++seen;
    }

    const FirFilter& filter = stage_.channelFilter(static_cast<std::uint32_t>(i));
    if (!filter.silent())
        detail::firRange(filter.taps().data(), filter.firstTap(), filter.endTap(), c.history.data(), kTaps, count,
                         filtered);
    else
        std::fill(filtered, filtered + count, 0.0);
    // The newest kTaps inputs become the past of the next chunk.
    std::memmove(c.history.data(), c.history.data() + count, kTaps * sizeof(double));
}

void SynthesisStream::finish(const double* input, std::size_t count, double* out) {
    for (std::size_t t = 0; t < count; ++t) out[t] *= kElectricGain;
    if (!eas_) return;
    // The acoustic part: the low-pass recursion, its first outputs 0 as offline.
    const std::size_t size = easB_.size();
    for (std::size_t t = 0; t < count; ++t) {
        const double x = input[t];
        std::memmove(easX_.data() + 1, easX_.data(), (size - 1) * sizeof(double));
        easX_[0] = x;
        double y = 0.0;
        if (easSeen_ >= size) {
            y = easB_[0] * x;
            for (std::size_t j = 1; j < size; ++j) y += easB_[j] * easX_[j] - easA_[j] * easY_[j - 1];
        }
        std::memmove(easY_.data() + 1, easY_.data(), (size - 1) * sizeof(double));
        easY_[0] = y;
        ++easSeen_;
        out[t] += y;
    }
}

}  // namespace phonara
