// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a recording goes while the sound card delivers it.
//
// The audio callback writes frames with write(), which never allocates, locks
// or waits: it copies into fixed-size blocks that were allocated beforehand.
// Another thread (the device's feeder) calls reserveAhead() now and then so
// that enough empty blocks stay ready ahead of the writer. Frames that find no
// ready block, or that go past the capacity, are dropped and counted.
//
// One writer thread, one allocating thread, any number of readers of
// frames(); readBlocks() reads the frames written so far and may run while the
// writer goes on (it sees a consistent prefix).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace phonara {

class RecordingBuffer {
public:
    // frameBytes: bytes of one frame (all channels); blockFrames: frames per
    // block; maxFrames: capacity, rounded up to whole blocks. No block is
    // allocated yet: call reserveAhead before the writer starts.
    RecordingBuffer(std::size_t frameBytes, std::uint32_t blockFrames, std::uint64_t maxFrames);
    RecordingBuffer(const RecordingBuffer&) = delete;
    RecordingBuffer& operator=(const RecordingBuffer&) = delete;

    // Real-time side. Appends `count` frames; returns how many were kept.
    std::size_t write(const void* frames, std::size_t count) noexcept;

    // Allocating side. Makes sure `blocks` empty blocks are ready beyond the
    // block the writer is filling (up to the capacity), their pages already
    // touched so that the writer takes no page fault. Returns false when an
    // allocation failed; what was ready stays usable.
    bool reserveAhead(std::uint32_t blocks) noexcept;

    std::uint64_t frames() const { return written_.load(std::memory_order_acquire); }
    std::uint64_t droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }
    std::size_t frameBytes() const { return frameBytes_; }

    // Calls `visit`(bytes, frameCount) for each stretch of the frames written
    // so far, in order; stops early and returns false when `visit` does.
    bool readBlocks(const std::function<bool(const std::byte*, std::uint32_t)>& visit) const;

private:
    std::size_t frameBytes_;
    std::uint32_t blockFrames_;
    std::size_t maxBlocks_;
    // Published block addresses; null until allocated. Never reallocated.
    std::unique_ptr<std::atomic<std::byte*>[]> slots_;
    // Owners of the blocks, touched only by the constructing/allocating side.
    std::vector<std::unique_ptr<std::byte[]>> owned_;
    std::atomic<std::uint64_t> written_{0};
    std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace phonara
