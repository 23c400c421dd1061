// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A single-producer, single-consumer ring of float samples for the audio
// callback: write() and read() never allocate, lock or wait.
//
// One thread writes, one thread reads; each side moves only its own index and
// publishes it with release order, so the other side sees the samples before
// it sees the index. The capacity is fixed at construction (rounded up to a
// power of two).

#include <atomic>
#include <cstddef>
#include <memory>

namespace phonara {

class SampleRing {
public:
    explicit SampleRing(std::size_t capacity);
    SampleRing(const SampleRing&) = delete;
    SampleRing& operator=(const SampleRing&) = delete;

    // Writer side: copies up to `count` samples; returns how many fitted.
    std::size_t write(const float* samples, std::size_t count) noexcept;
    // Reader side: copies up to `count` samples out; returns how many there were.
    std::size_t read(float* samples, std::size_t count) noexcept;
    // Reader side: drops up to `count` samples; returns how many.
    std::size_t skip(std::size_t count) noexcept;

    // Samples waiting (exact on the reader's side, a lower bound elsewhere).
    std::size_t available() const noexcept;
    std::size_t space() const noexcept { return capacity_ - available(); }
    std::size_t capacity() const noexcept { return capacity_; }

private:
    std::size_t capacity_;
    std::size_t mask_;
    std::unique_ptr<float[]> data_;
    alignas(64) std::atomic<std::size_t> head_{0};  // total written
    alignas(64) std::atomic<std::size_t> tail_{0};  // total read
};

}  // namespace phonara
