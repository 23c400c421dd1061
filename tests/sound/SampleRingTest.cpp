// SPDX-License-Identifier: GPL-3.0-or-later
// The lock-free ring between the audio callbacks and the processing thread.

#include "sound/SampleRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace phonara {
namespace {

TEST(SampleRing, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
    SampleRing ring(6);  // rounded up to 8
    ASSERT_EQ(ring.capacity(), 8u);
    float next = 0.0f, expected = 0.0f;
    std::vector<float> out(8);
    for (int round = 0; round < 20; ++round) {
        std::vector<float> in(10);
        for (float& v : in) v = next++;
        ASSERT_EQ(ring.write(in.data(), 5), 5u);
        EXPECT_EQ(ring.write(in.data() + 5, 5), 3u);  // only the room left
        next -= 2.0f;                                  // the last two were refused
        ASSERT_EQ(ring.read(out.data(), 8), 8u);
        for (float v : out) EXPECT_EQ(v, expected++);
        EXPECT_EQ(ring.read(out.data(), 1), 0u);
    }
    float v = 1.0f;
    ring.write(&v, 1);
    EXPECT_EQ(ring.skip(5), 1u);
    EXPECT_EQ(ring.available(), 0u);
}

TEST(SampleRing, AWriterAndAReaderOnTwoThreadsLoseNothing) {
    SampleRing ring(64);
    constexpr int kCount = 200000;
    std::thread writer([&] {
        for (int i = 0; i < kCount;) {
            float chunk[7];
            int n = 0;
            for (; n < 7 && i + n < kCount; ++n) chunk[n] = static_cast<float>(i + n);
            i += static_cast<int>(ring.write(chunk, static_cast<std::size_t>(n)));
        }
    });
    int seen = 0;
    bool inOrder = true;
    while (seen < kCount) {
        float chunk[13];
        const std::size_t n = ring.read(chunk, 13);
        for (std::size_t k = 0; k < n; ++k) inOrder &= chunk[k] == static_cast<float>(seen++);
    }
    writer.join();
    EXPECT_TRUE(inOrder);
}

}  // namespace
}  // namespace phonara
