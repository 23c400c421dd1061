// SPDX-License-Identifier: GPL-3.0-or-later
// The n-of-m pick against the plain way it was first written: n_on passes
// over the channels, each taking the largest value below the last pick.

#include "dsp/StrongestChannels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace phonara {
namespace {

struct Picks {
    std::vector<char> marked;
    std::vector<std::uint32_t> channel;
    std::vector<std::uint64_t> valueBits;  // the bits, so that -0.0 and +0.0 differ
};

Picks plainPicks(const std::vector<double>& v, std::uint32_t nOn) {
    const auto m = static_cast<std::uint32_t>(v.size());
    Picks out;
    out.marked.assign(m, 0);
    double ceiling = 1e30;
    for (std::uint32_t picked = 0; picked < nOn; ++picked) {
        double best = -1e30;
        std::uint32_t found = m;
        for (std::uint32_t k = 0; k < m; ++k)
            if (v[k] > best && v[k] < ceiling) {
                best = v[k];
                found = k;
            }
        if (found == m) break;
        out.marked[found] = 1;
        ceiling = best;
        out.channel.push_back(found);
        out.valueBits.push_back(std::bit_cast<std::uint64_t>(best));
    }
    return out;
}

Picks fastPicks(StrongestChannels& strongest, const std::vector<double>& v, std::uint32_t nOn) {
    const std::uint32_t m = strongest.channelCount();
    for (std::uint32_t k = 0; k < m; ++k) strongest.values()[k] = v[k];
    const std::uint32_t picked = strongest.pick(nOn);
    Picks out;
    out.marked.assign(strongest.marked(), strongest.marked() + m);
    for (std::uint32_t i = 0; i < picked; ++i) {
        const std::uint32_t k = strongest.order()[i];
        out.channel.push_back(k);
        out.valueBits.push_back(std::bit_cast<std::uint64_t>(strongest.values()[k]));
    }
    return out;
}

std::string describe(const std::vector<double>& v, std::uint32_t nOn) {
    std::string s = "n_on " + std::to_string(nOn) + ", values";
    for (double x : v) s += " " + std::to_string(x) + (std::signbit(x) ? "(-)" : "");
    return s;
}

void expectSamePicks(StrongestChannels& strongest, const std::vector<double>& v, std::uint32_t nOn) {
    const Picks want = plainPicks(v, nOn);
    const Picks got = fastPicks(strongest, v, nOn);
    EXPECT_EQ(got.marked, want.marked) << describe(v, nOn);
    EXPECT_EQ(got.channel, want.channel) << describe(v, nOn);
    EXPECT_EQ(got.valueBits, want.valueBits) << describe(v, nOn);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Frames that show each rule, every n_on.
TEST(StrongestChannels, HandPickedFramesPickAsThePlainPasses) {
    const double justBelow = std::nextafter(1e30, 0.0);
    const double justAbove = std::nextafter(1e30, kInf);
    const std::vector<std::vector<double>> frames = {
        {0.5},
        {kNan},
        {2.0, 2.0, 2.0, 2.0, 2.0},                      // one pick only
        {-0.0, 0.0, 1.0},                               // -0 picked, +0 never
        {0.0, -0.0, -1.0, -0.0},                        // +0 picked, -0 never
        {1e30, -1e30, kInf, -kInf, kNan, justAbove, -justAbove},  // nothing counts
        {justBelow, -justBelow, 1e30, 0.0, -1e30},      // the bounds' neighbours count
        {1.0, kNan, 3.0, 3.0, kNan, 2.0, 1.0, -kNan},   // NaN among ties
        {5.0, 4.0, 3.0, 2.0, 1.0, 0.0, -1.0, -2.0, -3.0, -4.0, -5.0, -6.0, -7.0},
        {-7.0, -6.0, -5.0, -4.0, -3.0, -2.0, -1.0, 0.0, 1.0, 2.0, 3.0, 4.0, 5.0},
        {1e-310, 0.0, -1e-310, 1e-310, std::numeric_limits<double>::min()},
    };
    for (const auto& v : frames) {
        StrongestChannels strongest(static_cast<std::uint32_t>(v.size()));
        for (std::uint32_t nOn = 1; nOn <= v.size(); ++nOn) expectSamePicks(strongest, v, nOn);
    }
    // What the rules mean for two of them.
    StrongestChannels strongest(5);
    const Picks ties = fastPicks(strongest, {2.0, 2.0, 2.0, 2.0, 2.0}, 5);
    EXPECT_EQ(ties.channel, std::vector<std::uint32_t>{0});
    StrongestChannels zeros(3);
    const Picks signedZeros = fastPicks(zeros, {-0.0, 0.0, 1.0}, 3);
    EXPECT_EQ(signedZeros.channel, (std::vector<std::uint32_t>{2, 0}));
    EXPECT_TRUE(std::signbit(std::bit_cast<double>(signedZeros.valueBits[1])));
}

// Random frames of every size the analysis allows and beyond, each object
// reused frame after frame: distinct values, many ties, and the values that
// never count, mixed.
TEST(StrongestChannels, RandomFramesPickAsThePlainPasses) {
    std::mt19937_64 random(20261217);
    const double specials[] = {kNan, -kNan, 0.0, -0.0, kInf, -kInf, 1e30, -1e30,
                               std::nextafter(1e30, 0.0), -std::nextafter(1e30, 0.0),
                               std::nextafter(1e30, kInf), 1e300, -1e300, 5e-324};
    const double tied[] = {1.0, 0.5, 0.25, 0.0, -0.0, -0.5};
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::uniform_int_distribution<int> choice(0, 99);
    for (std::uint32_t m : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 11u, 12u, 13u, 16u, 17u, 22u, 33u, 50u, 70u}) {
        StrongestChannels strongest(m);
        std::vector<double> v(m);
        for (std::uint32_t nOn = 1; nOn <= m; ++nOn)
            for (int trial = 0; trial < 60; ++trial) {
                // Per frame, how often a channel takes a tied or a special value.
                const int tiedShare = trial % 3 == 0 ? 0 : choice(random);
                const int specialShare = trial % 3 == 2 ? choice(random) / 2 : 0;
                for (double& x : v) {
                    const int c = choice(random);
                    if (c < specialShare)
                        x = specials[random() % std::size(specials)];
                    else if (c < specialShare + tiedShare)
                        x = tied[random() % std::size(tied)];
                    else
                        x = uniform(random);
                }
                expectSamePicks(strongest, v, nOn);
                if (HasFailure()) return;
            }
    }
}

}  // namespace
}  // namespace phonara
