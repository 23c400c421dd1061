// SPDX-License-Identifier: GPL-3.0-or-later
// The block-wise simulation against the whole-signal processor: the same
// doubles, the same noise afterwards, and a run that can be stopped.

#include "dsp/BlockProcessor.h"
#include "dsp/AnalysisStream.h"
#include "dsp/CisProcessor.h"
#include "tests/dsp/PlainReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace phonara {
namespace {

constexpr std::uint32_t kFs = 20000;

Signal testSound(std::uint32_t length) { return plain::noisySpeech(length, 777, 0.7, 0.05); }

Signal prefix(const Signal& x, std::uint32_t length) {
    return Signal(std::vector<double>(x.data(), x.data() + length), x.rate());
}

// Bitwise, so that -0.0 and +0.0 differ; the first differing sample or length.
std::size_t firstDifference(const Signal& a, const Signal& b) {
    if (a.length() != b.length() || a.rate() != b.rate()) return 0;
    for (std::size_t t = 0; t < a.length(); ++t)
        if (std::memcmp(&a.data()[t], &b.data()[t], sizeof(double)) != 0) return t;
    return a.length();
}

using Case = plain::ParamCase;

const std::vector<Case>& parameterCases() {
    static const std::vector<Case> cases = {
        {"defaults", [](SimParams&) {}},
        {"Rect-LP + IIR", [](SimParams& p) { p.envelopeDetection.set(1); }},
        {"eas", [](SimParams& p) { p.eas.set(true); }},
        {"Rect-LP + IIR, eas at 800 Hz",
         [](SimParams& p) {
             p.envelopeDetection.set(1);
             p.eas.set(true);
             p.cutoff_freq.set(800);
         }},
        {"frequency shift", [](SimParams& p) { p.freq_shift.set(true); }},
        {"n_on 4 of 12", [](SimParams& p) { p.n_on.set(4); }},
        {"one channel",
         [](SimParams& p) {
             p.n_chan_ci.set(1);
             p.n_inserted_ch.set(1);
         }},
        {"50 channels, n_on 20, from 100 Hz",
         [](SimParams& p) {
             p.n_chan_ci.set(50);
             p.n_inserted_ch.set(50);
             p.n_on.set(20);
             p.fMin.set(100);
         }},
        {"pulses only, rate 700",
         [](SimParams& p) {
             p.synchronization.set(1.0);
             p.rate.set(700);
         }},
        {"pulses and noise, Rect-LP + IIR",
         [](SimParams& p) {
             p.synchronization.set(0.4);
             p.envelopeDetection.set(1);
         }},
        {"noise only, rate 10000",
         [](SimParams& p) {
             p.synchronization.set(0.0);
             p.rate.set(10000);
         }},
    };
    return cases;
}

void expectSamePattern(const StimulationPattern& a, const StimulationPattern& b, const std::string& what) {
    EXPECT_EQ(a.channelCount, b.channelCount) << what;
    EXPECT_EQ(a.frameStart, b.frameStart) << what;
    EXPECT_EQ(a.frameFirst, b.frameFirst) << what;
    EXPECT_EQ(a.channel, b.channel) << what;
    // Bitwise, so that -0.0 and +0.0 differ (an empty vector has no data to compare).
    EXPECT_TRUE(a.value.size() == b.value.size() &&
                (a.value.empty() ||
                 std::memcmp(a.value.data(), b.value.data(), a.value.size() * sizeof(double)) == 0))
        << what;
}

// Every run asks for the pattern too: the runs that keep it anyway and the
// pulses-only runs that keep it only when asked must hand out the same one.
void expectSameRun(const SimParams& p, const Signal& x, std::int32_t seed, const std::string& what) {
    NoiseGenerator wholeNoise(seed);
    StimulationPattern wholePattern;
    const Signal whole = CisProcessor(p, kFs).process(x, wholeNoise, &wholePattern);
    NoiseGenerator blockNoise(seed);
    StimulationPattern blockPattern;
    const std::optional<Signal> blocks = BlockProcessor(p, kFs).process(x, blockNoise, {}, &blockPattern);
    ASSERT_TRUE(blocks.has_value()) << what;
    EXPECT_EQ(firstDifference(*blocks, whole), whole.length()) << what;
    expectSamePattern(blockPattern, wholePattern, what);
    // And without asking for it, the input given away (its memory may take
    // the output).
    NoiseGenerator plainNoise(seed);
    Signal consumed = x;
    const std::optional<Signal> plain = BlockProcessor(p, kFs).process(std::move(consumed), plainNoise);
    ASSERT_TRUE(plain.has_value()) << what;
    EXPECT_EQ(firstDifference(*plain, whole), whole.length()) << what;
    // The generator has gone exactly as far.
    EXPECT_EQ(blockNoise.gaussian(), wholeNoise.gaussian()) << what;
    EXPECT_EQ(blockNoise.uniform(), wholeNoise.uniform()) << what;
}

TEST(BlockProcessor, SameResultAsTheWholeSignalProcessor) {
    const std::uint32_t block = AnalysisStream::kPiece;
    const Signal source = testSound(2 * block + 5);
    for (const Case& c : parameterCases()) {
        SimParams p;
        c.set(p);
        for (std::uint32_t length : {0u, 1u, 2u, 100u, 101u, 500u, 501u, 502u, 3000u, block - 1,
                                     block, block + 1, 2 * block + 5})
            expectSameRun(p, prefix(source, length), 1 + static_cast<std::int32_t>(length),
                          c.name + ", length " + std::to_string(length));
    }
}

TEST(BlockProcessor, SameResultOverSecondsOfSoundAndSeveralSeeds) {
    const Signal x = testSound(3 * kFs);
    for (const char* name :
         {"defaults", "Rect-LP + IIR, eas at 800 Hz", "frequency shift", "pulses and noise, Rect-LP + IIR"}) {
        SimParams p;
        for (const Case& c : parameterCases())
            if (c.name == name) c.set(p);
        for (std::int32_t seed : {1, 42, 2147483646})
            expectSameRun(p, x, seed, std::string(name) + ", seed " + std::to_string(seed));
    }
}

// Samples so large that the envelopes overflow: with full synchronisation
// the pulses alone no longer give the whole-signal result (an infinite
// envelope times the zero noise weight is a NaN there), so the run must take
// the general way and give the same values, NaN for NaN.
TEST(BlockProcessor, HugeSamplesGiveTheWholeSignalResultToo) {
    Signal x = testSound(3000);
    for (std::uint32_t t = 1000; t < 1010; ++t) x[t] = 1e307 * (t % 2 == 0 ? 1.0 : -1.0);
    const SimParams p;
    NoiseGenerator wholeNoise(5), blockNoise(5);
    const Signal whole = CisProcessor(p, kFs).process(x, wholeNoise);
    const auto blocks = BlockProcessor(p, kFs).process(x, blockNoise);
    ASSERT_TRUE(blocks);
    std::size_t nans = 0;
    for (std::uint32_t t = 0; t < x.length(); ++t) {
        if (std::isnan(whole[t])) {
            ++nans;
            EXPECT_TRUE(std::isnan((*blocks)[t])) << t;
        } else {
            EXPECT_EQ(std::memcmp(&whole.data()[t], &blocks->data()[t], sizeof(double)), 0) << t;
        }
    }
    EXPECT_GT(nans, 0u);  // the case this test is about
    EXPECT_EQ(blockNoise.gaussian(), wholeNoise.gaussian());
}

TEST(BlockProcessor, DrawsFromTheProcessWideGeneratorLikeTheWholeSignalProcessor) {
    const Signal x = testSound(20000);
    const SimParams p;
    NoiseGenerator::resetShared();
    const Signal firstWhole = CisProcessor(p, kFs).process(x);
    const Signal secondWhole = CisProcessor(p, kFs).process(x);
    NoiseGenerator::resetShared();
    const auto first = BlockProcessor(p, kFs).process(x, NoiseGenerator::shared());
    const auto second = BlockProcessor(p, kFs).process(x, NoiseGenerator::shared());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(firstDifference(*first, firstWhole), x.length());
    EXPECT_EQ(firstDifference(*second, secondWhole), x.length());
    EXPECT_NE(firstDifference(*first, *second), x.length());  // the noise went on
    NoiseGenerator::resetShared();
}

TEST(BlockProcessor, ReportsProgressAndStopsWhenAsked) {
    const Signal x = testSound(5 * AnalysisStream::kPiece);
    const SimParams p;
    std::vector<double> seen;
    NoiseGenerator noise(9);
    const auto done = BlockProcessor(p, kFs).process(x, noise, [&](double f) {
        seen.push_back(f);
        return true;
    });
    ASSERT_TRUE(done);
    ASSERT_GE(seen.size(), 10u);
    EXPECT_EQ(seen.front(), 0.0);
    EXPECT_EQ(seen.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Stopped at each report in turn, the last (1.0) included: in the
    // analysis, in the synthesis (pulses alone by default, pulses and noise
    // otherwise), or before starting. No result, and the generator is as it
    // was.
    SimParams mixed;
    mixed.synchronization.set(0.5);
    for (const SimParams* params : {static_cast<const SimParams*>(&p), static_cast<const SimParams*>(&mixed)}) {
        std::size_t reports = 0;
        NoiseGenerator counting(9);
        ASSERT_TRUE(BlockProcessor(*params, kFs).process(x, counting, [&](double) { return ++reports > 0; }));
        for (std::size_t stopAt = 0; stopAt < reports; ++stopAt) {
            NoiseGenerator stopped(9);
            std::size_t calls = 0;
            Signal input = x;
            StimulationPattern pattern;
            const auto none = BlockProcessor(*params, kFs).process(
                std::move(input), stopped, [&](double) { return calls++ != stopAt; }, &pattern);
            EXPECT_FALSE(none.has_value()) << stopAt << " of " << reports;
            EXPECT_EQ(calls, stopAt + 1) << "reports after the cancel";
            NoiseGenerator fresh(9);
            for (int draw = 0; draw < 3; ++draw) EXPECT_EQ(stopped.gaussian(), fresh.gaussian()) << stopAt;
        }
    }
}

// The memory estimate counts the channels a run really has: a map's 32
// channels cost more than the parameters' 12, and a map's 4 channels less.
TEST(BlockProcessor, MemoryEstimateCountsAMapsChannels) {
    const SimParams p;
    auto layoutOf = [](std::uint32_t count) {
        ChannelLayout layout;
        layout.analysis = layOutBands(200.0, 8000.0, count);
        layout.synthesis = layout.analysis;
        for (std::uint32_t k = 0; k < count; ++k) layout.positions.push_back(0.75 * k);
        return layout;
    };
    const std::uint64_t length = 20000 * 60;
    const std::uint64_t plain = BlockProcessor::estimatedBytes(p, length);
    const ChannelLayout many = layoutOf(32), few = layoutOf(4),
                        same = layoutOf(static_cast<std::uint32_t>(p.n_inserted_ch.get()));
    EXPECT_GT(BlockProcessor::estimatedBytes(p, length, &many), plain);
    EXPECT_LT(BlockProcessor::estimatedBytes(p, length, &few), plain);
    EXPECT_EQ(BlockProcessor::estimatedBytes(p, length, &same), plain);
}

}  // namespace
}  // namespace phonara
