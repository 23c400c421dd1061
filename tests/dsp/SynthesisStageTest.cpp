// SPDX-License-Identifier: GPL-3.0-or-later
// The noise generator, the carriers and the synthesis stage.

#include "dsp/AnalysisStage.h"
#include "dsp/ButterworthLowPass.h"
#include "dsp/NoiseCarrier.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/NoiseStream.h"
#include "dsp/PeakNormaliser.h"
#include "dsp/PulseCarrier.h"
#include "dsp/SynthesisStage.h"
#include "tests/dsp/PlainReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace phonara {
namespace {

constexpr std::uint32_t kFs = 20000;

// The minimal-standard generator with a 32-entry shuffle table, written
// independently: 64-bit products instead of Schrage's decomposition.
struct ReferenceGenerator {
    std::int64_t seed;
    std::int64_t last = 0;
    std::int64_t table[32] = {};
    bool hasSpare = false;
    float spare = 0.0f;

    explicit ReferenceGenerator(std::int64_t start) : seed(start) {
        for (int j = 39; j >= 0; --j) {
            seed = seed * 16807 % 2147483647;
            if (j < 32) table[j] = seed;
        }
        last = table[0];
    }
    double uniform() {
        seed = seed * 16807 % 2147483647;
        const int j = static_cast<int>(last >> 26);
        last = table[j];
        table[j] = seed;
        const double u = std::ldexp(static_cast<double>(last), -31);
        return std::min(u, static_cast<double>(0.99999988f));
    }
    double gaussian() {
        if (hasSpare) {
            hasSpare = false;
            return spare;
        }
        for (;;) {
            const float w1 = static_cast<float>(2.0 * uniform() - 1.0);
            const float w2 = static_cast<float>(2.0 * uniform() - 1.0);
            const double r = double(w1) * double(w1) + double(w2) * double(w2);
            if (r <= 0.0 || r >= 1.0) continue;
            const float f = static_cast<float>(std::sqrt(-2.0 * std::log(r) / r));
            spare = w1 * f;
            hasSpare = true;
            return double(w2) * double(f);
        }
    }
};

TEST(NoiseGenerator, MinimalStandardCheckValue) {
    // The reference's raw sequence: from seed 1 the 10000th value is 1043618065.
    std::int64_t seed = 1;
    for (int i = 0; i < 10000; ++i) seed = seed * 16807 % 2147483647;
    EXPECT_EQ(seed, 1043618065);
}

TEST(NoiseGenerator, UniformsMatchTheReference) {
    for (std::int32_t seed : {1, 2, 12345, 2147483646}) {
        NoiseGenerator g(seed);
        ReferenceGenerator ref(seed);
        for (int i = 0; i < 100000; ++i) {
            const double u = g.uniform();
            ASSERT_EQ(u, ref.uniform()) << "seed " << seed << " draw " << i;
            ASSERT_GT(u, 0.0);
            ASSERT_LT(u, 1.0);
        }
    }
    // The start-up state is seed 1; its first draws are fixed.
    NoiseGenerator g;
    const double first = g.uniform();
    EXPECT_EQ(first, NoiseGenerator(1).uniform());
    ReferenceGenerator ref(1);
    EXPECT_EQ(first, ref.uniform());
    EXPECT_NEAR(first, 0.41599, 1e-5);  // table slot 0 after the 40 warm-up steps
}

TEST(NoiseGenerator, GaussiansMatchTheReferenceAndHaveUnitVariance) {
    NoiseGenerator g;
    ReferenceGenerator ref(1);
    double sum = 0.0, squares = 0.0;
    constexpr int kCount = 200001;  // odd: the spare carries over
    std::vector<double> batch(kCount);
    NoiseGenerator h;
    h.fillGaussian(batch.data(), kCount);
    for (int i = 0; i < kCount; ++i) {
        const double v = g.gaussian();
        ASSERT_EQ(v, ref.gaussian()) << i;
        ASSERT_EQ(batch[i], v) << i;
        sum += v;
        squares += v * v;
    }
    EXPECT_EQ(h.gaussian(), g.gaussian());  // the spare left by the odd count
    // Batches of every small size, starting with or without a spare.
    for (std::size_t size = 0; size < 6; ++size) {
        for (int lead = 0; lead < 2; ++lead) {
            NoiseGenerator batched(9), single(9);
            for (int i = 0; i < lead; ++i) EXPECT_EQ(batched.gaussian(), single.gaussian());
            std::vector<double> values(size);
            batched.fillGaussian(values.data(), size);
            for (std::size_t i = 0; i < size; ++i) EXPECT_EQ(values[i], single.gaussian());
            EXPECT_EQ(batched.gaussian(), single.gaussian()) << size << " " << lead;
        }
    }
    EXPECT_NEAR(sum / kCount, 0.0, 0.01);
    EXPECT_NEAR(squares / kCount, 1.0, 0.01);
}

TEST(NoiseGenerator, BatchAndSingleDrawsAgreeForEdgeSeeds) {
    // 2^31 - 1 is the modulus: its warm-up leaves an all-zero state that the
    // next draw must replace by seed 1's, in batches as in single draws.
    for (std::int32_t seed : {1, 2, 16807, 127773, 2147483646, 2147483647, 0, -1, INT32_MIN}) {
        NoiseGenerator batched(seed), single(seed);
        std::vector<double> values(1001);
        batched.fillGaussian(values.data(), values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(values[i], single.gaussian()) << "seed " << seed << " draw " << i;
        EXPECT_EQ(batched.gaussian(), single.gaussian()) << seed;
    }
}

// The energy of a batch without its values: the same generator steps and the
// same double as filling the batch and summing its squares in order. Counts
// around the batch draw's chunks of 256 pair attempts; a pending spare value
// or none; seeds at the edges of the range and outside it.
TEST(NoiseGenerator, SumOfSquaresIsTheBatchsPlainSum) {
    const std::size_t counts[] = {0, 1, 2, 3, 4, 7, 8, 255, 256, 257, 511, 512, 513, 1000, 1001, 4096, 4097};
    for (std::int32_t seed : {1, 2, 2147483646, 2147483647, 0, -7}) {
        for (int lead = 0; lead < 2; ++lead) {
            for (const std::size_t count : counts) {
                NoiseGenerator single(seed), filled(seed), summed(seed);
                for (int i = 0; i < lead; ++i) {
                    const double v = single.gaussian();
                    ASSERT_EQ(filled.gaussian(), v);
                    ASSERT_EQ(summed.gaussian(), v);
                }
                std::vector<double> values(count);
                filled.fillGaussian(values.data(), count);
                double plain = 0.0;
                for (std::size_t i = 0; i < count; ++i) {
                    const double v = single.gaussian();
                    ASSERT_EQ(values[i], v) << "seed " << seed << " lead " << lead << " count " << count << " value " << i;
                    plain += v * v;
                }
                ASSERT_EQ(summed.sumOfSquares(count), plain) << "seed " << seed << " lead " << lead << " count " << count;
                // The same state afterwards: the spare (or none), then the table.
                for (int i = 0; i < 3; ++i) {
                    const double v = single.gaussian();
                    ASSERT_EQ(filled.gaussian(), v) << seed << " " << lead << " " << count;
                    ASSERT_EQ(summed.gaussian(), v) << seed << " " << lead << " " << count;
                }
                for (int i = 0; i < 100; ++i) {
                    const double u = single.uniform();
                    ASSERT_EQ(filled.uniform(), u) << seed << " " << lead << " " << count;
                    ASSERT_EQ(summed.uniform(), u) << seed << " " << lead << " " << count;
                }
            }
        }
    }
}

TEST(NoiseGenerator, SumOfSquaresCarriesARunningSumAcrossBlocks) {
    // A long stream's energy summed a block at a time, blocks of uneven sizes
    // (odd ones leave a spare to the next), is one running sum in order.
    NoiseGenerator single(12345), summed(12345);
    double plain = 0.0, blocks = 0.0;
    for (const std::size_t size : {8192, 333, 1, 8192, 4097, 2, 20000}) {
        for (std::size_t i = 0; i < size; ++i) {
            const double v = single.gaussian();
            plain += v * v;
        }
        blocks = summed.sumOfSquares(size, blocks);
        ASSERT_EQ(blocks, plain) << size;
    }
    EXPECT_EQ(summed.gaussian(), single.gaussian());
    EXPECT_EQ(summed.uniform(), single.uniform());
}

TEST(SynthesisStage, TellsWhenItsRangeIsEmpty) {
    struct Case {
        bool shift;
        std::uint32_t chanCi;
        bool easBelow;  // eas switched on while fMax is below cutoff_freq
        bool empty;
    };
    for (const Case c : {Case{true, 14, false, true}, Case{true, 50, false, true}, Case{true, 13, false, false},
                         Case{false, 14, false, false}, Case{false, 14, true, true}}) {
        SimParams p;
        p.freq_shift.set(c.shift);
        p.length_ci.set(1.0);
        p.n_chan_ci.set(c.chanCi);
        p.n_inserted_ch.set(1);
        if (c.easBelow) {
            p.fMax.set(1500.0);
            p.eas.set(true);
        }
        const auto range = SynthesisStage::emptyRange(p);
        EXPECT_EQ(range.has_value(), c.empty) << c.shift << " " << c.chanCi << " " << c.easBelow;
        EXPECT_EQ(SynthesisStage::emptyRangeWarning(p).empty(), !c.empty);
        if (range) {
            EXPECT_GE(range->first, range->second);
        }
    }
}

TEST(NoiseGenerator, SharedGeneratorResets) {
    NoiseGenerator::resetShared();
    std::vector<double> first;
    for (int i = 0; i < 11; ++i) first.push_back(NoiseGenerator::shared().gaussian());
    const double next = NoiseGenerator::shared().gaussian();
    NoiseGenerator::resetShared(1);
    for (int i = 0; i < 11; ++i) EXPECT_EQ(NoiseGenerator::shared().gaussian(), first[i]);
    EXPECT_EQ(NoiseGenerator::shared().gaussian(), next);
    NoiseGenerator::resetShared(7);
    EXPECT_EQ(NoiseGenerator::shared().gaussian(), NoiseGenerator(7).gaussian());
    NoiseGenerator::resetShared();
}

TEST(NoiseStream, ChannelsAreTheSequentialDraws) {
    for (std::uint32_t length : {0u, 1u, 3u, 1001u}) {
        NoiseGenerator streamed(3);
        NoiseGenerator direct(3);
        {
            NoiseStream stream(streamed, 5, length, kFs, 2);
            for (int c = 0; c < 5; ++c) {
                double energy = -1.0;
                const Signal n = stream.next(&energy);
                const Signal expected = NoiseCarrier(length, kFs).process(direct);
                ASSERT_EQ(plain::firstDifference(n, expected), -1) << length << " channel " << c;
                double expectedEnergy = 0.0;
                for (std::uint32_t t = 0; t < length; ++t) expectedEnergy += expected[t] * expected[t];
                EXPECT_EQ(energy, expectedEnergy);
                EXPECT_EQ(n.rate(), kFs);
                stream.recycle(n);
            }
        }
        EXPECT_EQ(streamed.gaussian(), direct.gaussian());
    }
    // Abandoned half-way: the destructor stops the helper.
    NoiseGenerator g;
    NoiseStream stream(g, 12, 5000, kFs, 1);
    (void)stream.next();
}

// Pulses counted the plain way: 501 positions per mark, in increasing t.
Signal plainPulses(const Signal& x) {
    const std::uint32_t n = x.length();
    Signal r(n, x.rate());
    if (n <= 500) return r;
    for (std::uint32_t t = 250; t <= n - 251; ++t)
        if (x[t] > x[t - 1] && x[t] > x[t + 1]) r[t] = 1.0;
    for (std::uint32_t t = 250; t <= n - 251; ++t) {
        if (r[t] == 0.0) continue;
        int c = 0;
        for (std::uint32_t u = t - 250; u <= t + 250; ++u) c += r[u] != 0.0;
        r[t] = r[t] / c;
    }
    return r;
}

TEST(PulseCarrier, PulsesAtStrictMaximaWeightedByDensity) {
    for (std::uint32_t length : {0u, 1u, 2u, 500u, 501u, 502u, 503u, 1500u, 7001u}) {
        const Signal noise = plain::randomSignal(length, length);
        EXPECT_EQ(plain::firstDifference(PulseCarrier(noise).process(), plainPulses(noise)), -1)
            << length;
    }
    // A plateau is no strict maximum; a lone peak gets height 1.
    Signal x(1200, kFs);
    x[600] = 1.0;
    x[700] = 0.5;
    x[701] = 0.5;
    const Signal r = PulseCarrier(x).process();
    for (std::uint32_t t = 0; t < r.length(); ++t) EXPECT_EQ(r[t], t == 600 ? 1.0 : 0.0) << t;
    // Three maxima within reach of each other share their weight.
    x[650] = 0.2;
    const Signal r2 = PulseCarrier(x).process();
    EXPECT_EQ(r2[600], 0.5);
    EXPECT_EQ(r2[650], 0.5);
}

// Synthesis done the plain way, channel after channel.
Signal plainSynthesis(const SimParams& p, const SynthesisStage& stage, const SignalBank& bank,
                      const Signal& input, NoiseGenerator& g) {
    const std::uint32_t n = bank.channel(0).length();
    const double s = p.synchronization.get();
    Signal sum(n, kFs);
    for (std::uint32_t i = 0; i < bank.count(); ++i) {
        const Signal& q = bank.channel(i);
        const Signal noise = NoiseCarrier(n, kFs).process(g);
        Signal pulses = plainPulses(q);
        double en = 0.0, ep = 0.0;
        for (std::uint32_t t = 0; t < n; ++t) en += noise[t] * noise[t];
        for (std::uint32_t t = 0; t < n; ++t) ep += pulses[t] * pulses[t];
        if (ep != 0.0) {
            const double c = std::sqrt(en / ep);
            for (std::uint32_t t = 0; t < n; ++t) pulses[t] *= c;
        }
        Signal u(n, kFs);
        for (std::uint32_t t = 0; t < n; ++t)
            u[t] = q[t] * (s * pulses[t] + (1.0 - s) * noise[t]);
        const Signal y = plain::fir(stage.channelFilter(i), u);
        for (std::uint32_t t = 0; t < n; ++t) sum[t] += y[t];
    }
    Signal out = PeakNormaliser().process(sum);
    if (p.eas.get()) {
        const Signal a = plain::iir(ButterworthLowPass(2, kFs, p.cutoff_freq.get()), input);
        for (std::uint32_t t = 0; t < n; ++t) out[t] += a[t];
        out = PeakNormaliser().process(out);
    }
    return out;
}

TEST(SynthesisStage, MatchesThePlainSteps) {
    const Signal input = plain::speechLike(9000);
    for (double sync : {0.0, 0.5, 1.0}) {
        for (bool eas : {false, true}) {
            SimParams p;
            p.synchronization.set(sync);
            p.eas.set(eas);
            const SignalBank bank = AnalysisStage(p, kFs).process(input);
            const SynthesisStage stage(p, kFs);
            NoiseGenerator g1(4), g2(4);
            const Signal out = stage.process(bank, input, g1);
            const Signal expected = plainSynthesis(p, stage, bank, input, g2);
            EXPECT_EQ(plain::firstDifference(out, expected), -1) << "sync " << sync << " eas " << eas;
            EXPECT_EQ(g1.gaussian(), g2.gaussian());
        }
    }
}

TEST(SynthesisStage, FrequencyShiftBands) {
    SimParams p;
    p.freq_shift.set(true);
    const SynthesisStage shifted(p, kFs);
    EXPECT_NEAR(shifted.bands().low[0], std::exp(5.31), 1e-9);
    EXPECT_NEAR(shifted.bands().low[0], 202.35, 0.01);
    EXPECT_NEAR(shifted.bands().high[11], 9900.0, 1e-9);
    // Shift takes precedence over eas for the synthesis bands.
    p.eas.set(true);
    EXPECT_EQ(SynthesisStage(p, kFs).bands().low, shifted.bands().low);
    // With fewer inserted channels the last electrode sits less deep.
    p.n_inserted_ch.set(6);
    EXPECT_NEAR(SynthesisStage(p, kFs).bands().low[0], std::exp(9.21 - 0.13 * 15.0), 1e-9);
}

TEST(SynthesisStage, WarmUpAndAcousticPart) {
    const Signal input = plain::speechLike(4000);
    SimParams p;
    const SignalBank bank = AnalysisStage(p, kFs).process(input);
    NoiseGenerator g;
    const Signal electric = SynthesisStage(p, kFs).process(bank, input, g);
    for (std::uint32_t t = 0; t < 100; ++t) EXPECT_EQ(electric[t], 0.0);

    p.eas.set(true);
    const SignalBank easBank = AnalysisStage(p, kFs).process(input);
    const Signal both = SynthesisStage(p, kFs).process(easBank, input, g);
    const Signal acoustic = ButterworthLowPass(2, kFs, 2000.0).process(input);
    for (std::uint32_t t = 0; t < 3; ++t) EXPECT_EQ(both[t], 0.0);
    // Before the electric part starts, the output is the scaled acoustic part.
    const double scale = both[50] / acoustic[50];
    for (std::uint32_t t = 3; t < 100; ++t) EXPECT_NEAR(both[t], acoustic[t] * scale, 1e-12);
}

TEST(SynthesisStage, ShortEnvelopesHaveNoPulses) {
    // 400 samples: no marks, so a pure pulse carrier is silent and a mixed
    // one is the weighted noise alone.
    const Signal input = plain::speechLike(400);
    for (double sync : {1.0, 0.5}) {
        SimParams p;
        p.synchronization.set(sync);
        const SignalBank bank = AnalysisStage(p, kFs).process(input);
        NoiseGenerator g;
        const Signal out = SynthesisStage(p, kFs).process(bank, input, g);
        double peak = 0.0;
        for (std::uint32_t t = 0; t < out.length(); ++t) peak = std::max(peak, std::fabs(out[t]));
        EXPECT_NEAR(peak, sync == 1.0 ? 0.0 : 0.9999, 1e-15) << sync;
    }
}

}  // namespace
}  // namespace phonara
