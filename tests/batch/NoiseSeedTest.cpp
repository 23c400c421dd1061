// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/NoiseSeed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace phonara {
namespace {

TEST(FreshSeed, StaysInRangeAndDependsOnBothContentAndBaseSeed) {
    std::set<std::int32_t> seen;
    for (std::int32_t base : {1, 2, 12345, kMaxSeed}) {
        for (int fill : {0, 1, 255}) {
            Sha256Digest digest;
            digest.fill(static_cast<std::uint8_t>(fill));
            const std::int32_t seed = freshSeed(base, digest);
            EXPECT_GE(seed, kMinSeed);
            EXPECT_LE(seed, kMaxSeed);
            seen.insert(seed);
        }
    }
    EXPECT_EQ(seen.size(), 12u);
}

}  // namespace
}  // namespace phonara
