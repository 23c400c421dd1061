// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SampleRing.h"

#include <algorithm>
#include <cstring>

namespace phonara {

namespace {

std::size_t powerOfTwoAtLeast(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

}  // namespace

SampleRing::SampleRing(std::size_t capacity)
    : capacity_(powerOfTwoAtLeast(std::max<std::size_t>(capacity, 1))),
      mask_(capacity_ - 1),
      data_(std::make_unique<float[]>(capacity_)) {}

std::size_t SampleRing::available() const noexcept {
    return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
}

std::size_t SampleRing::write(const float* samples, std::size_t count) noexcept {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    const std::size_t n = std::min(count, capacity_ - (head - tail));
    const std::size_t start = head & mask_;
    const std::size_t first = std::min(n, capacity_ - start);
    std::memcpy(data_.get() + start, samples, first * sizeof(float));
    std::memcpy(data_.get(), samples + first, (n - first) * sizeof(float));
    head_.store(head + n, std::memory_order_release);
    return n;
}

std::size_t SampleRing::read(float* samples, std::size_t count) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t n = std::min(count, head - tail);
    const std::size_t start = tail & mask_;
    const std::size_t first = std::min(n, capacity_ - start);
    std::memcpy(samples, data_.get() + start, first * sizeof(float));
    std::memcpy(samples + first, data_.get(), (n - first) * sizeof(float));
    tail_.store(tail + n, std::memory_order_release);
    return n;
}

std::size_t SampleRing::skip(std::size_t count) noexcept {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    const std::size_t n = std::min(count, head - tail);
    tail_.store(tail + n, std::memory_order_release);
    return n;
}

}  // namespace phonara
