// SPDX-License-Identifier: GPL-3.0-or-later
// The acoustic ear's hearing loss: identity for normal hearing, threshold
// elevation and recruitment on tones, and spectral smearing.

#include "hearing/HearingLossSimulator.h"

#include "Tones.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <thread>
#include <vector>

namespace phonara {
namespace {

const LevelCalibration kCalibration(100.0);  // a unit-RMS sound is 100 dB SPL

// Level of the middle of a sound, away from its onset and end.
double middleLevelDbSpl(const Signal& s) {
    const std::uint32_t edge = s.length() / 5;
    return kCalibration.dbSpl(rootMeanSquare(s.data() + edge, s.length() - 2 * edge));
}

Audiogram flat(double lossDbHl) { return Audiogram({lossDbHl, lossDbHl, lossDbHl, lossDbHl, lossDbHl, lossDbHl, lossDbHl}); }

TEST(HearingLossSimulator, NormalHearingGivesBackTheInput) {
    for (std::uint32_t rate : {16000u, 20000u, 44100u}) {
        const HearingLossSimulator simulator(Audiogram(), rate);
        for (std::uint32_t length : {1u, 100u, 12345u}) {
            const Signal in = test::whiteNoise(static_cast<double>(length) / rate, rate);
            const Signal out = simulator.process(in, kCalibration);
            ASSERT_EQ(out.length(), in.length());
            ASSERT_EQ(out.rate(), rate);
            double worst = 0;
            for (std::uint32_t i = 0; i < in.length(); ++i) worst = std::max(worst, std::fabs(out[i] - in[i]));
            EXPECT_LT(worst, 1e-12) << rate << " Hz, " << length << " samples";
        }
    }
    EXPECT_EQ(HearingLossSimulator(Audiogram(), 20000).process(Signal(0, 20000), kCalibration).length(), 0u);
}

TEST(HearingLossSimulator, AToneBelowTheRaisedThresholdIsInaudible) {
    // 60 dB HL at 1 kHz: the impaired threshold is 62.4 dB SPL.
    const HearingLossSimulator simulator(flat(60), 20000);
    for (double level : {40.0, 55.0, 60.0}) {
        const Signal out = simulator.process(test::tone(1000, kCalibration.rmsAt(level), 0.5), kCalibration);
        EXPECT_LT(middleLevelDbSpl(out), normalThresholdDbSpl(1000)) << level << " dB SPL";
    }
    // The same tone to a normal ear stays audible.
    const Signal heard = HearingLossSimulator(Audiogram(), 20000)
                             .process(test::tone(1000, kCalibration.rmsAt(40), 0.5), kCalibration);
    EXPECT_NEAR(middleLevelDbSpl(heard), 40, 0.01);
}

TEST(HearingLossSimulator, WellAboveThresholdLoudnessIsRecruited) {
    struct Case {
        double frequencyHz, lossDbHl;
    };
    for (const Case c : {Case{1000, 60}, Case{500, 40}, Case{4000, 70}}) {
        const HearingLossSimulator simulator(flat(c.lossDbHl), 20000);
        const double exponent = recruitmentExponent(c.lossDbHl, c.frequencyHz);
        const auto level = [&](double inputDbSpl) {
            return middleLevelDbSpl(simulator.process(test::tone(c.frequencyHz, kCalibration.rmsAt(inputDbSpl), 0.5),
                                                      kCalibration));
        };
        // 10 dB more in gives about N times 10 dB more out (away from 100 dB
        // SPL, where loudness has caught up and the expansion stops).
        const double growth = level(85) - level(75);
        EXPECT_GT(growth, 15) << c.frequencyHz;
        EXPECT_NEAR(growth, 10 * exponent, 2.0) << c.frequencyHz;
        EXPECT_LT(level(75), 75) << c.frequencyHz;
    }
    // Moore & Glasberg's exponent: impaired threshold to normal threshold, 100 dB SPL fixed.
    EXPECT_NEAR(recruitmentExponent(60, 1000), (100 - 2.4) / (100 - 62.4), 1e-12);
    EXPECT_EQ(recruitmentExponent(0, 1000), 1.0);
    EXPECT_EQ(recruitmentExponent(-10, 250), 1.0);
    EXPECT_NEAR(recruitmentExponent(200, 8000), (100 - 12.6) / 5, 1e-12);
}

// Spread of a tone's spectrum: the power-weighted RMS distance in Hz from
// `toneHz`, over a Hann-windowed stretch from the sound's middle.
double spectralSpreadHz(const Signal& s, double toneHz) {
    const std::size_t n = 8192, start = s.length() / 2 - n / 2;
    std::vector<double> frame(n);
    std::vector<fftw_complex> spectrum(n / 2 + 1);
    for (std::size_t i = 0; i < n; ++i)
        frame[i] = s[start + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n));
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), frame.data(), spectrum.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    double total = 0, moment = 0;
    for (std::size_t k = 0; k < spectrum.size(); ++k) {
        const double power = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];
        const double distance = static_cast<double>(k) * s.rate() / n - toneHz;
        total += power;
        moment += power * distance * distance;
    }
    return std::sqrt(moment / total);
}

TEST(HearingLossSimulator, SmearingWidensATonesSpectrum) {
    const Signal in = test::tone(1000, kCalibration.rmsAt(95), 1.0);
    const double normal = spectralSpreadHz(HearingLossSimulator(Audiogram(), 20000).process(in, kCalibration), 1000);
    EXPECT_LT(normal, 5.0);
    // Broader filters with more loss: 2 times normal at 40 dB HL, 3 at 60, 4 at 80.
    double previous = normal;
    for (double loss : {40.0, 60.0, 80.0}) {
        const HearingLossSimulator smearing(flat(loss), 20000, {.smearing = true, .recruitment = false});
        const Signal out = smearing.process(in, kCalibration);
        const double spread = spectralSpreadHz(out, 1000);
        // Smearing moves energy across frequency; it neither adds nor loses it.
        EXPECT_NEAR(middleLevelDbSpl(out), 95, 1.0) << loss << " dB HL";
        EXPECT_GT(spread, 1.2 * previous) << loss << " dB HL";
        previous = spread;
    }
    // With recruitment too the skirts are expanded down, but the tone still spreads.
    const double both = spectralSpreadHz(HearingLossSimulator(flat(60), 20000).process(in, kCalibration), 1000);
    EXPECT_GT(both, 3 * normal);
    EXPECT_EQ(filterBroadening(10), 1.0);
    EXPECT_DOUBLE_EQ(filterBroadening(40), 2.0);
    EXPECT_DOUBLE_EQ(filterBroadening(60), 3.0);
    EXPECT_DOUBLE_EQ(filterBroadening(110), 4.0);
    EXPECT_NEAR(equivalentRectangularBandwidthHz(1000), 132.639, 1e-9);
    EXPECT_DOUBLE_EQ(roexWeight(0, 30), 1.0);
    EXPECT_NEAR(roexWeight(0.1, 30), 4 * std::exp(-3.0), 1e-15);
}

// One simulator shared by two ears' threads gives each the result it gives alone.
TEST(HearingLossSimulator, RunsOnSeveralThreadsAtOnce) {
    const HearingLossSimulator simulator(flat(50), 20000);
    const Signal a = test::whiteNoise(1.0, 20000, 1), b = test::tone(700, 0.05, 1.0);
    const Signal aloneA = simulator.process(a, kCalibration), aloneB = simulator.process(b, kCalibration);
    Signal sharedA, sharedB;
    std::thread other([&] { sharedA = simulator.process(a, kCalibration); });
    sharedB = simulator.process(b, kCalibration);
    other.join();
    EXPECT_EQ(sharedA.samples(), aloneA.samples());
    EXPECT_EQ(sharedB.samples(), aloneB.samples());
}

TEST(HearingLossSimulator, RefusesASoundAtAnotherRateAndFramesItCannotUse) {
    EXPECT_THROW(HearingLossSimulator(Audiogram(), 0), std::invalid_argument);
    const HearingLossSimulator simulator(flat(30), 20000);
    EXPECT_THROW(simulator.process(test::tone(500, 0.1, 0.1, 16000), kCalibration), std::invalid_argument);
    for (const auto& [length, hop] : {std::pair<std::size_t, std::size_t>{512, 4}, {512, 48}, {512, 512}, {500, 32}})
        EXPECT_THROW(HearingLossSimulator(flat(30), 20000, {}, length, hop), std::invalid_argument)
            << length << "/" << hop;
    // The low-delay frames are worked one at a time by a stream, never on a whole sound.
    EXPECT_THROW(HearingLossSimulator(flat(30), 20000, {}, 512, 32).process(test::tone(500, 0.1, 0.1), kCalibration),
                 std::logic_error);
}

}  // namespace
}  // namespace phonara
