// SPDX-License-Identifier: GPL-3.0-or-later
// Band layout, n-of-m stimulation sampling, interaction and the whole analysis.

#include "dsp/AnalysisStage.h"
#include "dsp/BandLayout.h"
#include "dsp/ButterworthLowPass.h"
#include "dsp/HilbertDetector.h"
#include "dsp/RectifierDetector.h"
#include "tests/dsp/PlainReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace phonara {
namespace {

constexpr std::uint32_t kFs = 20000;

TEST(BandLayout, DefaultBands) {
    const BandLayout b = layOutBands(300.0, 8500.0, 12);
    ASSERT_EQ(b.count(), 12u);
    EXPECT_DOUBLE_EQ(b.low[0], 300.0);
    EXPECT_NEAR(b.high[0], 396.4, 0.05);
    EXPECT_NEAR(b.high[11], 8500.0, 1e-9);
    const double ratio = std::exp((std::log(8500.0) - std::log(300.0)) / 12.0);
    for (std::uint32_t i = 0; i < 12; ++i) {
        EXPECT_NEAR(b.high[i] / b.low[i], ratio, 1e-12);
        if (i > 0) {
            EXPECT_EQ(b.low[i], b.high[i - 1]);
        }
        EXPECT_EQ(b.width[i], b.high[i] - b.low[i]);
        EXPECT_EQ(b.centre[i], (b.high[i] + b.low[i]) * 0.5);
    }
}

TEST(AnalysisStage, BandsStartAtTheCutoffWithEas) {
    SimParams p;
    p.eas.set(true);
    const AnalysisStage stage(p, kFs);
    ASSERT_EQ(stage.channelCount(), 12u);
    EXPECT_NEAR(stage.bands().low[0], 2000.0, 1e-9);
    EXPECT_NEAR(stage.bands().high[11], 8500.0, 1e-9);
}

TEST(AnalysisStage, InteractionFactor) {
    const SimParams defaults;
    EXPECT_NEAR(AnalysisStage(defaults, kFs).interactionFactor(), 0.2557, 5e-5);
    EXPECT_DOUBLE_EQ(AnalysisStage::interactionFactor(12, 30.0, 2.0), std::exp(-(30.0 / 11.0) / 2.0));
    EXPECT_EQ(AnalysisStage::interactionFactor(1, 30.0, 2.0), 0.001);
}

// A bank of constant channels; with fs = 10 Hz and a 5 Hz stimulation rate a
// frame spans 2 samples and 10 samples give 4 frames, taken at samples 0, 0,
// 2 and 4 and held to samples 1, 3 and 5; samples 6 .. 9 keep their values.
SignalBank constantBank(const std::vector<double>& values, std::uint32_t length = 10) {
    SignalBank bank(static_cast<std::uint32_t>(values.size()));
    for (std::uint32_t k = 0; k < values.size(); ++k) {
        Signal x(length, 10);
        for (std::uint32_t t = 0; t < length; ++t) x[t] = values[k] + 0.001 * t;
        bank.setChannel(k, std::move(x));
    }
    return bank;
}

TEST(SampleStimulation, NOfMRules) {
    // The frames at samples 2 and 4 (the selection at sample 0 runs twice,
    // see SelectionAtSampleZeroRunsTwice).
    struct Case {
        const char* what;
        std::vector<double> values;
        std::uint32_t nOn;
        std::vector<bool> kept;  // channels keeping their value in those frames
    };
    const Case cases[] = {
        {"n_on = 1 keeps the largest", {0.2, 0.9, 0.5}, 1, {false, true, false}},
        {"n_on = 2 keeps the two largest", {0.2, 0.9, 0.5, 0.1}, 2, {false, true, true, false}},
        {"a tie is picked once, lowest channel", {0.5, 0.7, 0.7}, 3, {true, true, false}},
        {"negative values lose to positive ones", {-0.01, 0.3, -0.2}, 2, {true, true, false}},
        {"n_on >= m keeps every distinct value", {0.4, 0.1, 0.3}, 3, {true, true, true}},
        {"a single channel is always kept", {0.4}, 1, {true}},
        {"the floor excludes huge negatives", {-2e30, 0.3}, 2, {false, true}},
    };
    for (const Case& c : cases) {
        SignalBank bank = constantBank(c.values);
        AnalysisStage::sampleStimulation(bank, 10, 5.0, c.nOn);
        for (std::uint32_t k = 0; k < bank.count(); ++k) {
            const Signal& x = bank.channel(k);
            auto original = [&](std::uint32_t t) { return c.values[k] + 0.001 * t; };
            const double v2 = c.kept[k] ? original(2) : 0.0;
            const double v4 = c.kept[k] ? original(4) : 0.0;
            const double expected[8] = {v2, v2, v4, v4, original(6), original(7), original(8),
                                        original(9)};
            for (std::uint32_t t = 2; t < 10; ++t)
                EXPECT_EQ(x[t], expected[t - 2]) << c.what << ", channel " << k << ", sample " << t;
        }
    }
}

TEST(SampleStimulation, SelectionAtSampleZeroRunsTwice) {
    // Frame 0 zeroes channel 2 at sample 0; frame 1 selects at sample 0 again,
    // where that 0 now beats channel 0's small negative value.
    SignalBank bank = constantBank({-0.01, 0.3, -0.2});
    AnalysisStage::sampleStimulation(bank, 10, 5.0, 2);
    EXPECT_EQ(bank.channel(0)[0], 0.0);
    EXPECT_EQ(bank.channel(0)[1], 0.0);
    EXPECT_EQ(bank.channel(1)[1], 0.3);
    EXPECT_EQ(bank.channel(2)[1], 0.0);
    EXPECT_EQ(bank.channel(0)[3], -0.01 + 0.001 * 2);  // kept again at sample 2
}

TEST(SampleStimulation, AllZeroFrameSelectsChannelZeroOnly) {
    SignalBank bank(3);
    for (std::uint32_t k = 0; k < 3; ++k) {
        Signal x(10, 10);
        x[2] = k == 0 ? 0.0 : -0.0;  // frame at sample 2: all zero
        x[4] = 1.0 + k;
        bank.setChannel(k, std::move(x));
    }
    AnalysisStage::sampleStimulation(bank, 10, 5.0, 3);
    // Every channel ends at 0 in the all-zero frame; the next frame keeps all.
    for (std::uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(bank.channel(k)[3], 0.0);
        EXPECT_EQ(bank.channel(k)[5], 1.0 + k);
    }
}

TEST(SampleStimulation, NoFramesLeavesTheBankAlone) {
    // F = floor(R / fs * N - 1) <= 0: N = 2 samples at fs = 10, R = 5.
    for (std::uint32_t length : {0u, 1u, 2u, 3u}) {
        SignalBank bank = constantBank({0.2, 0.9}, length);
        AnalysisStage::sampleStimulation(bank, 10, 5.0, 1);
        for (std::uint32_t t = 0; t < length; ++t) {
            EXPECT_EQ(bank.channel(0)[t], 0.2 + 0.001 * t) << length;
            EXPECT_EQ(bank.channel(1)[t], 0.9 + 0.001 * t) << length;
        }
    }
}

TEST(SampleStimulation, FramesOfElevenOrTwelveSamples) {
    // 1800 Hz at 20000 Hz: a rising ramp shows each held run.
    SignalBank bank(1);
    Signal ramp(2000, kFs);
    for (std::uint32_t t = 0; t < ramp.length(); ++t) ramp[t] = 1.0 + t;
    bank.setChannel(0, std::move(ramp));
    AnalysisStage::sampleStimulation(bank, kFs, 1800.0, 1);
    const Signal& x = bank.channel(0);
    std::uint32_t run = 1;
    std::vector<std::uint32_t> runs;
    for (std::uint32_t t = 1; t < 1900; ++t) {
        if (x[t] == x[t - 1]) {
            ++run;
        } else {
            runs.push_back(run);
            run = 1;
        }
    }
    ASSERT_GT(runs.size(), 100u);
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_TRUE(runs[i] == 11 || runs[i] == 12) << i << ": " << runs[i];
}

TEST(SampleStimulation, FramesStartAtTheFloorOfAWholeNumberOfSpans) {
    // Spans of 11.11, 6.67, 2.86 and 25.72 samples: frame i (after the
    // doubled frame at 0) starts at floor((i - 1) x span), never rounded up,
    // and holds the ramp's value there until the next frame starts.
    for (double rate : {1800.0, 3000.0, 7000.0, 777.7}) {
        SignalBank bank(1);
        Signal ramp(3000, kFs);
        for (std::uint32_t t = 0; t < ramp.length(); ++t) ramp[t] = 1.0 + t;
        bank.setChannel(0, std::move(ramp));
        StimulationPattern pattern;
        AnalysisStage::sampleStimulation(bank, kFs, rate, 1, &pattern);
        const double span = kFs / rate;
        ASSERT_GT(pattern.frameCount(), 3u) << rate;
        EXPECT_EQ(pattern.frameStart[0], 0u);
        for (std::size_t i = 1; i < pattern.frameCount(); ++i)
            ASSERT_EQ(pattern.frameStart[i], static_cast<std::uint64_t>(std::floor((i - 1) * span)))
                << rate << " frame " << i;
        const Signal& x = bank.channel(0);
        for (std::size_t i = 1; i + 1 < pattern.frameCount(); ++i)
            for (std::uint64_t t = pattern.frameStart[i]; t < pattern.frameStart[i + 1]; ++t)
                ASSERT_EQ(x[t], 1.0 + static_cast<double>(pattern.frameStart[i])) << rate << " at " << t;
    }
}

TEST(SampleStimulation, PatternRecordsEveryFrameAndRebuildsTheHeldBank) {
    // Random envelopes (negative values too) over a table of n_on; the bank
    // sampled with a pattern is the bank sampled without, bit for bit, and
    // every held run is the pattern's value or 0.
    for (std::uint32_t nOn : {1u, 3u, 6u, 9u}) {
        SignalBank plainBank(6);
        SignalBank recorded(6);
        for (std::uint32_t k = 0; k < 6; ++k) {
            plainBank.setChannel(k, plain::randomSignal(1500, 40 + k));
            recorded.setChannel(k, plain::randomSignal(1500, 40 + k));
        }
        AnalysisStage::sampleStimulation(plainBank, kFs, 900.0, nOn);
        StimulationPattern pattern;
        pattern.channel.push_back(5);  // stale content is replaced
        AnalysisStage::sampleStimulation(recorded, kFs, 900.0, nOn, &pattern);
        for (std::uint32_t k = 0; k < 6; ++k)
            ASSERT_EQ(plain::firstDifference(plainBank.channel(k), recorded.channel(k)), -1);

        EXPECT_EQ(pattern.channelCount, 6u);
        EXPECT_EQ(pattern.workingRate, kFs);
        const std::size_t frames = pattern.frameCount();
        EXPECT_EQ(frames, static_cast<std::size_t>(std::floor(900.0 / kFs * 1500.0 - 1.0)));
        ASSERT_EQ(pattern.frameFirst.size(), frames + 1);
        EXPECT_EQ(pattern.frameFirst.front(), 0u);
        EXPECT_EQ(pattern.frameFirst.back(), pattern.entryCount());
        EXPECT_EQ(pattern.value.size(), pattern.entryCount());
        for (std::size_t f = 0; f + 1 < frames; ++f) {
            const std::uint64_t begin = pattern.frameStart[f];
            const std::uint64_t end = pattern.frameStart[f + 1];
            ASSERT_LE(begin, end);
            const std::uint64_t entries = pattern.frameFirst[f + 1] - pattern.frameFirst[f];
            EXPECT_GE(entries, 1u);
            EXPECT_LE(entries, std::min(nOn, 6u));
            std::vector<double> held(6, 0.0);
            double previous = 1e300;
            for (std::uint64_t e = pattern.frameFirst[f]; e < pattern.frameFirst[f + 1]; ++e) {
                EXPECT_LT(pattern.value[e], previous) << "largest first";
                previous = pattern.value[e];
                held[pattern.channel[e]] = pattern.value[e];
            }
            for (std::uint32_t k = 0; k < 6; ++k)
                for (std::uint64_t t = begin; t < end; ++t)
                    ASSERT_EQ(recorded.channel(k)[t], held[k])
                        << "n_on " << nOn << " frame " << f << " channel " << k;
        }
    }
}

TEST(SampleStimulation, NoFramesGiveAnEmptyPattern) {
    SignalBank bank = constantBank({0.2, 0.9}, 2);
    StimulationPattern pattern;
    AnalysisStage::sampleStimulation(bank, 10, 5.0, 1, &pattern);
    EXPECT_EQ(pattern.channelCount, 2u);
    EXPECT_EQ(pattern.frameCount(), 0u);
    EXPECT_EQ(pattern.entryCount(), 0u);
}

SignalBank randomBank(std::uint32_t m, std::uint32_t length) {
    SignalBank bank(m);
    for (std::uint32_t k = 0; k < m; ++k) bank.setChannel(k, plain::randomSignal(length, 100 + k));
    return bank;
}

SignalBank plainInteraction(const SignalBank& in, double lambda) {
    const std::uint32_t m = in.count();
    SignalBank out(m);
    for (std::uint32_t j = 0; j < m; ++j) {
        const std::uint32_t length = in.channel(0).length();
        Signal y(length, in.channel(0).rate());
        for (std::uint32_t t = 0; t < length; ++t) {
            double acc = 0.0;
            for (std::uint32_t k = 0; k < m; ++k) {
                const std::uint32_t d = k > j ? k - j : j - k;
                double w = 1.0;
                for (std::uint32_t i = 0; i < d; ++i) w = lambda * w;
                acc += w * in.channel(k)[t];
            }
            y[t] = acc;
        }
        out.setChannel(j, std::move(y));
    }
    return out;
}

TEST(Interaction, BlockedMixGivesThePlainSums) {
    for (std::uint32_t m : {1u, 2u, 5u, 12u}) {
        for (std::uint32_t length : {0u, 1u, 7u, 511u, 512u, 513u, 8193u, 9001u}) {
            const SignalBank in = randomBank(m, length);
            const double lambda = AnalysisStage::interactionFactor(m, 30.0, 2.0);
            const SignalBank out = AnalysisStage::applyInteraction(in, lambda);
            const SignalBank expected = plainInteraction(in, lambda);
            for (std::uint32_t j = 0; j < m; ++j)
                EXPECT_EQ(plain::firstDifference(out.channel(j), expected.channel(j)), -1)
                    << "m " << m << " length " << length << " channel " << j;
        }
    }
}

TEST(Interaction, SingleChannelIsUnchanged) {
    const SignalBank in = randomBank(1, 300);
    const SignalBank out = AnalysisStage::applyInteraction(in, 0.001);
    EXPECT_EQ(plain::firstDifference(out.channel(0), in.channel(0)), -1);
}

// The analysis done the plain way, one step after the other.
SignalBank plainAnalysis(const SimParams& p, const Signal& input) {
    const std::uint32_t m = p.n_inserted_ch.get();
    const BandLayout bands = layOutBands(p.eas.get() ? p.cutoff_freq.get() : p.fMin.get(),
                                         p.fMax.get(), m);
    const ButterworthLowPass smoother(2, kFs, p.rate.get() / 2.4);
    SignalBank bank(m);
    for (std::uint32_t i = 0; i < m; ++i) {
        Signal e;
        if (p.envelopeDetection.get() == 0) {
            const HilbertDetector d(bands.width[i], bands.centre[i], kFs);
            const Signal s = plain::fir(d.sine(), input);
            const Signal c = plain::fir(d.cosine(), input);
            e = Signal(input.length(), kFs);
            for (std::uint32_t n = 0; n < input.length(); ++n) e[n] = std::sqrt(s[n] * s[n] + c[n] * c[n]);
        } else {
            const ButterworthBandPass band(3, kFs, bands.low[i], bands.high[i]);
            Signal y = plain::iir(band, input);
            for (std::uint32_t n = 0; n < y.length(); ++n) y[n] = std::fabs(y[n]);
            e = plain::iir(ButterworthLowPass(2, kFs, 350.0), y);
        }
        bank.setChannel(i, plain::iir(smoother, e));
    }
    AnalysisStage::sampleStimulation(bank, kFs, p.rate.get(), p.n_on.get());
    for (std::uint32_t i = 0; i < m; ++i) bank.setChannel(i, plain::iir(smoother, bank.channel(i)));
    return plainInteraction(bank, AnalysisStage::interactionFactor(m, p.length_ci.get(),
                                                                   p.interact_decay.get()));
}

TEST(AnalysisStage, MatchesThePlainStepsForBothDetectors) {
    const Signal input = plain::speechLike(6000);
    for (std::uint32_t method : {0u, 1u}) {
        for (std::uint32_t nOn : {12u, 4u}) {
            SimParams p;
            p.envelopeDetection.set(method);
            p.n_on.set(nOn);
            const SignalBank bank = AnalysisStage(p, kFs).process(input);
            const SignalBank expected = plainAnalysis(p, input);
            ASSERT_EQ(bank.count(), 12u);
            for (std::uint32_t i = 0; i < 12; ++i) {
                EXPECT_EQ(bank.channel(i).length(), input.length());
                EXPECT_EQ(bank.channel(i).rate(), kFs);
                EXPECT_EQ(plain::firstDifference(bank.channel(i), expected.channel(i)), -1)
                    << "method " << method << " n_on " << nOn << " channel " << i;
            }
        }
    }
}

TEST(AnalysisStage, ToneInOneBandIsSelectedInEveryFrame) {
    // n_on 1 and a tone at the centre of band 5: once the envelopes have
    // risen, the selection keeps that channel and nothing else.
    SimParams p;
    p.n_on.set(1);
    const AnalysisStage stage(p, kFs);
    const double f = stage.bands().centre[5];
    Signal tone(8000, kFs);
    for (std::uint32_t t = 0; t < tone.length(); ++t)
        tone[t] = 0.5 * std::sin(2.0 * 3.141592653589793 * f * t / kFs);
    StimulationPattern pattern;
    const SignalBank bank = stage.process(tone, &pattern);
    const SignalBank without = stage.process(tone);
    for (std::uint32_t k = 0; k < bank.count(); ++k)
        ASSERT_EQ(plain::firstDifference(bank.channel(k), without.channel(k)), -1);
    ASSERT_EQ(pattern.frameCount(),
              static_cast<std::size_t>(std::floor(p.rate.get() / kFs * tone.length() - 1.0)));
    const std::uint64_t settled = kFs / 100;  // 10 ms
    std::size_t checked = 0;
    for (std::size_t frame = 0; frame < pattern.frameCount(); ++frame) {
        if (pattern.frameStart[frame] < settled) continue;
        ASSERT_EQ(pattern.frameFirst[frame + 1] - pattern.frameFirst[frame], 1u);
        EXPECT_EQ(pattern.channel[pattern.frameFirst[frame]], 5u) << "frame " << frame;
        EXPECT_GT(pattern.value[pattern.frameFirst[frame]], 0.0);
        ++checked;
    }
    EXPECT_GT(checked, 100u);
}

TEST(AnalysisStage, SilentInputGivesASilentBank) {
    for (std::uint32_t method : {0u, 1u}) {
        SimParams p;
        p.envelopeDetection.set(method);
        const SignalBank bank = AnalysisStage(p, kFs).process(Signal(3000, kFs));
        for (std::uint32_t i = 0; i < bank.count(); ++i)
            for (std::uint32_t t = 0; t < 3000; ++t) ASSERT_EQ(bank.channel(i)[t], 0.0);
    }
}

TEST(AnalysisStage, EmptyBandsGiveSilentEnvelopes) {
    // Lower edge equal to fMax (fMin = fMax), and above it (eas switched on
    // while fMax is below cutoff_freq), with both detectors.
    const Signal input = plain::speechLike(3000);
    for (std::uint32_t method : {0u, 1u}) {
        SimParams equal;
        equal.fMin.set(5000.0);
        equal.fMax.set(5000.0);
        SimParams above;
        above.fMax.set(1500.0);
        above.eas.set(true);
        for (const SimParams* p : {&equal, &above}) {
            SimParams q = *p;
            q.envelopeDetection.set(method);
            const SignalBank bank = AnalysisStage(q, kFs).process(input);
            for (std::uint32_t i = 0; i < bank.count(); ++i)
                for (std::uint32_t t = 0; t < input.length(); ++t)
                    ASSERT_EQ(bank.channel(i)[t], 0.0) << "method " << method << " channel " << i;
        }
    }
}

TEST(AnalysisStage, SingleChannelAndShortInputs) {
    SimParams single;
    single.n_chan_ci.set(1);
    EXPECT_EQ(single.n_inserted_ch.get(), 1u);
    const SimParams defaults;
    for (std::uint32_t length : {0u, 1u, 2u, 3u, 50u, 150u}) {
        for (const SimParams* params : {static_cast<const SimParams*>(&single), &defaults}) {
            const SignalBank bank = AnalysisStage(*params, kFs).process(plain::randomSignal(length, 5));
            for (std::uint32_t i = 0; i < bank.count(); ++i) {
                ASSERT_EQ(bank.channel(i).length(), length);
                for (std::uint32_t t = 0; t < length; ++t) ASSERT_TRUE(std::isfinite(bank.channel(i)[t]));
            }
        }
    }
}

}  // namespace
}  // namespace phonara
