// SPDX-License-Identifier: GPL-3.0-or-later
// A whole simulation run.

#include "dsp/CisProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/WorkingRate.h"
#include "tests/dsp/PlainReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace phonara {
namespace {

double peakOf(const Signal& x) {
    double peak = 0.0;
    for (std::uint32_t t = 0; t < x.length(); ++t) peak = std::max(peak, std::fabs(x[t]));
    return peak;
}

bool allFinite(const Signal& x) {
    for (std::uint32_t t = 0; t < x.length(); ++t)
        if (!std::isfinite(x[t])) return false;
    return true;
}

TEST(CisProcessor, DefaultRunKeepsLengthAndRateWithPeak) {
    const Signal input = plain::speechLike(20000);
    const SimParams p;
    NoiseGenerator g;
    const Signal out = CisProcessor(p, kWorkingRate).process(input, g);
    EXPECT_EQ(out.length(), input.length());
    EXPECT_EQ(out.rate(), kWorkingRate);
    EXPECT_DOUBLE_EQ(peakOf(out), 0.9999);
}

TEST(CisProcessor, ExposingThePatternChangesNoOutputSample) {
    const Signal input = plain::speechLike(12000);
    SimParams shifted;
    shifted.freq_shift.set(true);
    shifted.n_on.set(4);
    for (const SimParams& p : {SimParams{}, shifted}) {
        NoiseGenerator g1;
        NoiseGenerator g2;
        const CisProcessor processor(p, kWorkingRate);
        const Signal without = processor.process(input, g1);
        StimulationPattern pattern;
        const Signal with = processor.process(input, g2, &pattern);
        EXPECT_EQ(plain::firstDifference(without, with), -1);
        EXPECT_EQ(pattern.channelCount, p.n_inserted_ch.get());
        EXPECT_EQ(pattern.frameCount(), static_cast<std::size_t>(std::floor(
                                            p.rate.get() / kWorkingRate * input.length() - 1.0)));
        EXPECT_LE(pattern.entryCount(), pattern.frameCount() * p.n_on.get());
    }
}

TEST(CisProcessor, OutputIsAtTheWorkingRateWhateverTheStoredRate) {
    // A short converted sound can be stored at 20004 Hz; it is processed as
    // if at the working rate.
    const Signal atWorkingRate = plain::speechLike(2503);
    const Signal offRate(atWorkingRate.samples(), 20004);
    const SimParams p;
    NoiseGenerator g1, g2;
    const CisProcessor processor(p, kWorkingRate);
    const Signal a = processor.process(atWorkingRate, g1);
    const Signal b = processor.process(offRate, g2);
    EXPECT_EQ(b.rate(), kWorkingRate);
    EXPECT_EQ(plain::firstDifference(a, b), -1);
}

TEST(CisProcessor, EveryOptionGivesAFiniteScaledOutput) {
    const Signal input = plain::speechLike(8000);
    for (std::uint32_t method : {0u, 1u})
        for (bool eas : {false, true})
            for (bool shift : {false, true}) {
                SimParams p;
                p.envelopeDetection.set(method);
                p.eas.set(eas);
                p.freq_shift.set(shift);
                NoiseGenerator g;
                const Signal out = CisProcessor(p, kWorkingRate).process(input, g);
                ASSERT_EQ(out.length(), input.length());
                EXPECT_TRUE(allFinite(out));
                EXPECT_NEAR(peakOf(out), 0.9999, 1e-15)
                    << "method " << method << " eas " << eas << " shift " << shift;
            }
}

TEST(CisProcessor, SilentInSilentOut) {
    for (bool eas : {false, true}) {
        SimParams p;
        p.eas.set(eas);
        NoiseGenerator g;
        const Signal out = CisProcessor(p, kWorkingRate).process(Signal(5000, kWorkingRate), g);
        ASSERT_EQ(out.length(), 5000u);
        EXPECT_EQ(peakOf(out), 0.0);
    }
}

TEST(CisProcessor, SharedGeneratorIsReproducibleFromStartUp) {
    const Signal input = plain::speechLike(3000);
    const SimParams p;
    const CisProcessor processor(p, kWorkingRate);
    NoiseGenerator::resetShared();
    const Signal first = processor.process(input);
    const Signal second = processor.process(input);
    EXPECT_NE(plain::firstDifference(first, second), -1);  // the sequence continues
    NoiseGenerator::resetShared();
    EXPECT_EQ(plain::firstDifference(processor.process(input), first), -1);
    NoiseGenerator own;
    EXPECT_EQ(plain::firstDifference(processor.process(input, own), first), -1);
    NoiseGenerator::resetShared();
}

TEST(CisProcessor, EmptyBandsAreSilentNeverNaN) {
    // A lower band edge at fMax (fMin = fMax) or above it (eas switched on
    // while fMax is below cutoff_freq): the electric part is silent.
    const Signal input = plain::speechLike(6000);
    SimParams equal;
    equal.fMin.set(4000.0);
    equal.fMax.set(4000.0);
    SimParams above;
    above.fMax.set(1500.0);
    above.eas.set(true);
    ASSERT_LT(above.fMax.get(), above.cutoff_freq.get());
    for (std::uint32_t method : {0u, 1u}) {
        for (SimParams* p : {&equal, &above}) {
            p->envelopeDetection.set(method);
            NoiseGenerator g;
            const Signal out = CisProcessor(*p, kWorkingRate).process(input, g);
            ASSERT_TRUE(allFinite(out));
            if (p->eas.get()) {
                // Only the acoustic part remains.
                EXPECT_NEAR(peakOf(out), 0.9999, 1e-15);
            } else {
                EXPECT_EQ(peakOf(out), 0.0);
            }
            // With the shift the synthesis bands are sound again, but the
            // envelopes are still silent.
            p->freq_shift.set(true);
            NoiseGenerator h;
            const Signal shifted = CisProcessor(*p, kWorkingRate).process(input, h);
            EXPECT_TRUE(allFinite(shifted));
            p->freq_shift.set(false);
        }
    }
}

TEST(CisProcessor, BandsUpToTheNyquistFrequency) {
    // fMax at its largest, 10000 Hz: the top band reaches the Nyquist frequency.
    const Signal input = plain::speechLike(40000);
    for (std::uint32_t channels : {1u, 12u, 50u}) {
        for (std::uint32_t method : {0u, 1u}) {
            SimParams p;
            p.n_chan_ci.set(50);
            p.n_inserted_ch.set(channels);
            p.fMax.set(10000.0);
            p.synchronization.set(0.5);
            p.envelopeDetection.set(method);
            NoiseGenerator g;
            const Signal out = CisProcessor(p, kWorkingRate).process(input, g);
            ASSERT_TRUE(allFinite(out)) << channels << " " << method;
            EXPECT_NEAR(peakOf(out), 0.9999, 1e-15) << channels << " " << method;
            // The top band's envelope stays of the order of the sound (a
            // diverging band-pass would grow without bound).
            const SignalBank bank = AnalysisStage(p, kWorkingRate).process(input);
            const Signal& top = bank.channel(channels - 1);
            double late = 0.0;
            for (std::uint32_t t = 20000; t < top.length(); ++t) late = std::max(late, std::fabs(top[t]));
            EXPECT_LT(late, 10.0) << channels << " " << method;
        }
    }
}

// Loudness of each whole `span` samples of x, in dB.
std::vector<double> loudness(const Signal& x, std::uint32_t span) {
    std::vector<double> db;
    for (std::uint32_t at = 0; at + span <= x.length(); at += span) {
        double energy = 0.0;
        for (std::uint32_t t = at; t < at + span; ++t) energy += x[t] * x[t];
        db.push_back(10.0 * std::log10(energy / span + 1e-300));
    }
    return db;
}

// "Rect-LP + IIR" with low or narrow bands: finite, envelopes of the order of
// the sound, and as loud span by span as "Hilbert + FIR" within 20 dB.
void expectRectifierBehaves(const Signal& input, double fMin, double fMax, std::uint32_t channels,
                            std::uint32_t span) {
    SimParams p;
    p.n_chan_ci.set(channels);
    p.n_inserted_ch.set(channels);
    p.fMax.set(fMax);
    p.fMin.set(fMin);
    p.envelopeDetection.set(1);
    const std::string setting = std::to_string(fMin) + ".." + std::to_string(fMax) + " in " +
                                std::to_string(channels);
    const double inputPeak = peakOf(input);
    const AnalysisStage analysis(p, kWorkingRate);
    for (std::uint32_t c = 0; c < analysis.channelCount(); ++c) {
        const Signal e = analysis.detector(c).process(input);
        ASSERT_TRUE(allFinite(e)) << setting << " channel " << c;
        ASSERT_LE(peakOf(e), 2.0 * inputPeak) << setting << " channel " << c;
    }
    NoiseGenerator g1;
    const Signal rect = CisProcessor(p, kWorkingRate).process(input, g1);
    ASSERT_TRUE(allFinite(rect)) << setting;
    p.envelopeDetection.set(0);
    NoiseGenerator g2;
    const Signal hilbert = CisProcessor(p, kWorkingRate).process(input, g2);
    const std::vector<double> a = loudness(rect, span), b = loudness(hilbert, span);
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 20.0) << setting << " span " << i;
}

TEST(CisProcessor, RectifierStaysBoundedForLowAndNarrowBands) {
    const Signal noise = plain::randomSignal(kWorkingRate, 17);
    for (double fMin : {20.0, 30.0, 50.0, 100.0, 300.0})
        for (double fMax : {500.0, 8500.0, 10000.0})
            for (std::uint32_t channels : {12u, 30u, 50u})
                expectRectifierBehaves(noise, fMin, fMax, channels, kWorkingRate / 4);
}

TEST(CisProcessor, RectifierKeepsSoundingThroughAMinute) {
    // Where the diverging band-pass used to fall silent after a few seconds.
    expectRectifierBehaves(plain::speechLike(60 * kWorkingRate), 20.0, 8500.0, 30, kWorkingRate);
}

TEST(CisProcessor, TinyInputsAndASingleChannel) {
    SimParams single;
    single.n_chan_ci.set(1);
    const SimParams defaults;
    SimParams easShift;
    easShift.eas.set(true);
    easShift.freq_shift.set(true);
    for (const SimParams* p : {&defaults, static_cast<const SimParams*>(&single), static_cast<const SimParams*>(&easShift)}) {
        for (std::uint32_t length : {0u, 1u, 2u, 3u, 99u, 101u, 501u, 700u}) {
            NoiseGenerator g;
            const Signal out = CisProcessor(*p, kWorkingRate).process(plain::speechLike(length), g);
            ASSERT_EQ(out.length(), length);
            EXPECT_TRUE(allFinite(out)) << length;
            EXPECT_LE(peakOf(out), 0.9999);
        }
    }
}

TEST(CisProcessor, FrequencyShiftChangesOnlyTheSynthesisBands) {
    SimParams p;
    SimParams shifted;
    shifted.freq_shift.set(true);
    const AnalysisStage a(p, kWorkingRate), b(shifted, kWorkingRate);
    EXPECT_EQ(a.bands().low, b.bands().low);
    const Signal input = plain::speechLike(3000);
    const SignalBank x = a.process(input), y = b.process(input);
    for (std::uint32_t i = 0; i < x.count(); ++i)
        EXPECT_EQ(plain::firstDifference(x.channel(i), y.channel(i)), -1);
    EXPECT_NE(SynthesisStage(p, kWorkingRate).bands().low,
              SynthesisStage(shifted, kWorkingRate).bands().low);
}

}  // namespace
}  // namespace phonara
