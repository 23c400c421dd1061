// SPDX-License-Identifier: GPL-3.0-or-later
// The recording buffer: frames kept in order across blocks, dropped (and
// counted) when no block is ready or the capacity is reached.

#include "sound/RecordingBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace phonara {
namespace {

std::vector<std::int16_t> contents(const RecordingBuffer& buffer) {
    std::vector<std::int16_t> out;
    buffer.readBlocks([&](const std::byte* bytes, std::uint32_t frames) {
        const auto* s = reinterpret_cast<const std::int16_t*>(bytes);
        out.insert(out.end(), s, s + frames);
        return true;
    });
    return out;
}

TEST(RecordingBuffer, KeepsFramesInOrderAndDropsWhatFindsNoRoom) {
    std::vector<std::int16_t> frames(20);
    std::iota(frames.begin(), frames.end(), 1);
    // Blocks of 4 frames, room for 10 frames: three blocks.
    RecordingBuffer buffer(sizeof(std::int16_t), 4, 10);
    EXPECT_EQ(buffer.write(frames.data(), 3), 0u);  // nothing allocated yet
    EXPECT_EQ(buffer.droppedFrames(), 3u);

    ASSERT_TRUE(buffer.reserveAhead(0));  // the block being filled only
    EXPECT_EQ(buffer.write(frames.data(), 6), 4u);
    EXPECT_EQ(contents(buffer), std::vector<std::int16_t>({1, 2, 3, 4}));

    ASSERT_TRUE(buffer.reserveAhead(5));  // limited to the capacity
    EXPECT_EQ(buffer.write(frames.data() + 4, 3), 3u);
    EXPECT_EQ(buffer.write(frames.data() + 7, 13), 5u);
    EXPECT_EQ(buffer.frames(), 12u);
    EXPECT_EQ(buffer.droppedFrames(), 3u + 2u + 8u);
    EXPECT_EQ(contents(buffer), std::vector<std::int16_t>(frames.begin(), frames.begin() + 12));

    // A null input (no data from the device) keeps the timing with silence.
    RecordingBuffer silent(sizeof(std::int16_t), 4, 8);
    ASSERT_TRUE(silent.reserveAhead(1));
    EXPECT_EQ(silent.write(frames.data(), 2), 2u);
    EXPECT_EQ(silent.write(nullptr, 3), 3u);
    EXPECT_EQ(contents(silent), std::vector<std::int16_t>({1, 2, 0, 0, 0}));
}

}  // namespace
}  // namespace phonara
