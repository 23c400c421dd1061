// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/RecordingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace phonara {

RecordingBuffer::RecordingBuffer(std::size_t frameBytes, std::uint32_t blockFrames, std::uint64_t maxFrames)
    : frameBytes_(std::max<std::size_t>(frameBytes, 1)),
      blockFrames_(std::max<std::uint32_t>(blockFrames, 1)),
      maxBlocks_(static_cast<std::size_t>((maxFrames + blockFrames_ - 1) / blockFrames_)),
      slots_(std::make_unique<std::atomic<std::byte*>[]>(maxBlocks_)) {
    for (std::size_t i = 0; i < maxBlocks_; ++i) slots_[i].store(nullptr, std::memory_order_relaxed);
    owned_.reserve(maxBlocks_);
}

std::size_t RecordingBuffer::write(const void* frames, std::size_t count) noexcept {
    const auto* source = static_cast<const std::byte*>(frames);
    std::uint64_t position = written_.load(std::memory_order_relaxed);
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t block = position / blockFrames_;
        if (block >= maxBlocks_) break;
        std::byte* target = slots_[block].load(std::memory_order_acquire);
        if (target == nullptr) break;
        const std::uint64_t offset = position % blockFrames_;
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::uint64_t>(count - done, blockFrames_ - offset));
        if (source != nullptr)
            std::memcpy(target + offset * frameBytes_, source + done * frameBytes_, n * frameBytes_);
        else
            std::memset(target + offset * frameBytes_, 0, n * frameBytes_);
        position += n;
        done += n;
    }
    written_.store(position, std::memory_order_release);
    if (done < count) dropped_.fetch_add(count - done, std::memory_order_relaxed);
    return done;
}

bool RecordingBuffer::reserveAhead(std::uint32_t blocks) noexcept {
    const std::uint64_t current = frames() / blockFrames_;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(current + 1 + blocks, maxBlocks_));
    while (owned_.size() < wanted) {
        try {
            // Capacity was reserved for every block: push_back cannot reallocate.
            owned_.push_back(std::make_unique_for_overwrite<std::byte[]>(frameBytes_ * blockFrames_));
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::memset(owned_.back().get(), 0, frameBytes_ * blockFrames_);
        slots_[owned_.size() - 1].store(owned_.back().get(), std::memory_order_release);
    }
    return true;
}

bool RecordingBuffer::readBlocks(
    const std::function<bool(const std::byte*, std::uint32_t)>& visit) const {
    std::uint64_t remaining = frames();
    for (std::size_t block = 0; remaining > 0; ++block) {
        const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(remaining, blockFrames_));
        if (!visit(slots_[block].load(std::memory_order_acquire), n)) return false;
        remaining -= n;
    }
    return true;
}

}  // namespace phonara
