// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/NoiseStream.h"

#include "dsp/NoiseCarrier.h"

#include <system_error>
#include <utility>

namespace phonara {

NoiseStream::NoiseStream(NoiseGenerator& generator, std::uint32_t channels, std::uint32_t length,
                         std::uint32_t rate, std::size_t depth)
    : generator_(generator),
      channels_(channels),
      length_(length),
      rate_(rate),
      depth_(depth < 1 ? 1 : depth) {
    if (channels_ == 0) return;
    try {
        helper_ = std::thread([this] { produce(); });
    } catch (const std::system_error&) {
        // No helper thread: next() draws each channel itself.
    }
}

NoiseStream::~NoiseStream() {
    if (!helper_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    helper_.join();
}

void NoiseStream::produce() {
    try {
        for (std::uint32_t channel = 0; channel < channels_; ++channel) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stop_ || ready_.size() < depth_; });
                if (stop_) return;
            }
            Signal noise;
            bool reused = false;
            {
                std::lock_guard lock(mutex_);
                if (!spare_.empty()) {
                    noise = std::move(spare_.front());
                    spare_.pop_front();
                    reused = true;
                }
            }
            if (reused)
                generator_.fillGaussian(noise.data(), length_);
            else
                noise = NoiseCarrier(length_, rate_).process(generator_);
            const double energy = energyOf(noise);
            {
                std::lock_guard lock(mutex_);
                ready_.push_back(Channel{std::move(noise), energy});
            }
            changed_.notify_all();
        }
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        changed_.notify_all();
    }
}

double NoiseStream::energyOf(const Signal& noise) {
    double energy = 0.0;
    for (std::uint32_t t = 0; t < noise.length(); ++t) energy += noise[t] * noise[t];
    return energy;
}

Signal NoiseStream::next(double* energy) {
    if (++taken_ > channels_ && helper_.joinable()) helper_.join();  // helper is done
    if (!helper_.joinable()) {
        Signal noise = NoiseCarrier(length_, rate_).process(generator_);
        if (energy) *energy = energyOf(noise);
        return noise;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || failure_; });
    if (ready_.empty()) std::rethrow_exception(failure_);
    Channel channel = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    if (energy) *energy = channel.energy;
    return std::move(channel.noise);
}

void NoiseStream::recycle(Signal used) {
    if (!helper_.joinable() || used.length() != length_ || used.rate() != rate_) return;
    std::lock_guard lock(mutex_);
    if (spare_.size() < depth_) spare_.push_back(std::move(used));
}

}  // namespace phonara
