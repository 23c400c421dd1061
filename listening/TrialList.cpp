// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/TrialList.h"

#include "listening/AdaptiveRule.h"

#include <algorithm>
#include <random>

namespace phonara {

namespace {

// A uniform draw in [0, n) by rejection, so the result depends only on the
// engine's (standard) output.
std::uint8_t drawBelow(std::mt19937_64& engine, std::uint64_t n) {
    const std::uint64_t limit = std::mt19937_64::max() - std::mt19937_64::max() % n;
    for (;;) {
        const std::uint64_t value = engine();
        if (value < limit) return static_cast<std::uint8_t>(value % n);
    }
}

DigitTriplet drawTriplet(std::mt19937_64& engine) {
    // Draws the three digits without replacement from 0-9.
    std::array<std::uint8_t, 10> pool{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    DigitTriplet triplet;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t pick = i + drawBelow(engine, 10 - i);
        std::swap(pool[i], pool[pick]);
        triplet.digits[i] = pool[i];
    }
    return triplet;
}

}  // namespace

std::vector<DigitTriplet> makeTrialList(std::uint64_t seed, std::size_t count) {
    count = std::min(count, static_cast<std::size_t>(AdaptiveRule::kMaxTrials));
    std::mt19937_64 engine(seed);
    std::vector<DigitTriplet> list;
    list.reserve(count);
    while (list.size() < count) {
        const DigitTriplet triplet = drawTriplet(engine);
        if (!list.empty() && list.back() == triplet) continue;
        list.push_back(triplet);
    }
    return list;
}

}  // namespace phonara
