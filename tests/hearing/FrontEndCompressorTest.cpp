// SPDX-License-Identifier: GPL-3.0-or-later
// Front-end compression: its static curve on steady tones and its attack and
// release time constants on level steps.

#include "hearing/FrontEndCompressor.h"

#include "Tones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace phonara {
namespace {

const LevelCalibration kCalibration(100.0);  // a unit-RMS sound is 100 dB SPL

double levelOf(const Signal& s, std::uint32_t from, std::uint32_t to) {
    return kCalibration.dbSpl(rootMeanSquare(s.data() + from, to - from));
}

TEST(FrontEndCompressor, SteadyTonesFollowTheStaticCurve) {
    const FrontEndCompressor agc({.thresholdDbSpl = 65, .ratio = 3, .attackMs = 5, .releaseMs = 75});
    struct Case {
        double inputDbSpl, outputDbSpl;
    };
    for (const Case c : {Case{50, 50}, Case{65, 65}, Case{80, 70}, Case{95, 75}}) {
        const Signal in = test::tone(1000, kCalibration.rmsAt(c.inputDbSpl), 1.0);
        const Signal out = agc.process(in, kCalibration);
        // a peak detector droops between a sine's peaks: up to 1 dB less compression
        EXPECT_NEAR(levelOf(out, 10000, 20000), c.outputDbSpl, 1.0) << c.inputDbSpl;
        EXPECT_NEAR(agc.gainDb(c.inputDbSpl), c.outputDbSpl - c.inputDbSpl, 1e-12);
    }
    // Below the threshold the sound passes untouched, sample for sample.
    const Signal soft = test::tone(300, kCalibration.rmsAt(55), 0.3);
    const Signal out = agc.process(soft, kCalibration);
    for (std::uint32_t i = 0; i < soft.length(); ++i) ASSERT_EQ(out[i], soft[i]);
}

// A square wave's magnitude is constant, so the detector's envelope after a
// step is an exact exponential; it is read back from the applied gain.
TEST(FrontEndCompressor, AttackAndReleaseTimesOnALevelStep) {
    const FrontEndCompressor::Parameters p{.thresholdDbSpl = 65, .ratio = 4, .attackMs = 5, .releaseMs = 75};
    const FrontEndCompressor agc(p);
    const std::uint32_t rate = 20000, segment = 10000;  // 0.5 s at 70, then 90, then 70 dB SPL
    const double quiet = kCalibration.rmsAt(70), loud = kCalibration.rmsAt(90);
    Signal in(3 * segment, rate);
    for (std::uint32_t i = 0; i < in.length(); ++i) {
        const double amplitude = (i >= segment && i < 2 * segment) ? loud : quiet;
        in[i] = (i / 10) % 2 ? amplitude : -amplitude;  // 1 kHz square wave
    }
    const Signal out = agc.process(in, kCalibration);
    const double thresholdPeak = kCalibration.rmsAt(p.thresholdDbSpl) * std::sqrt(2.0);
    auto envelopeAt = [&](std::uint32_t i) {
        const double gain = out[i] / in[i];
        return thresholdPeak * std::pow(gain, 1.0 / (1.0 / p.ratio - 1.0));
    };
    struct Step {
        const char* name;
        std::uint32_t start;
        double from, to, timeMs;
    };
    for (const Step s : {Step{"attack", segment, quiet, loud, p.attackMs},
                         Step{"release", 2 * segment, loud, quiet, p.releaseMs}}) {
        EXPECT_NEAR(envelopeAt(s.start - 1), s.from, 1e-3 * s.from) << s.name << " settled before the step";
        const auto oneTimeConstant = s.start + static_cast<std::uint32_t>(s.timeMs * rate / 1000.0) - 1;
        EXPECT_NEAR(envelopeAt(oneTimeConstant), s.to + (s.from - s.to) / std::exp(1.0), 2e-3 * s.to) << s.name;
        const auto fiveTimeConstants = s.start + static_cast<std::uint32_t>(5 * s.timeMs * rate / 1000.0) - 1;
        EXPECT_NEAR(envelopeAt(fiveTimeConstants), s.to, 0.01 * std::fabs(s.from - s.to)) << s.name;
    }
}

TEST(FrontEndCompressor, RefusesParametersWithoutMeaning) {
    using P = FrontEndCompressor::Parameters;
    for (const P p : {P{.ratio = 0.5}, P{.attackMs = 0}, P{.releaseMs = -1}, P{.thresholdDbSpl = NAN}, P{.ratio = NAN}})
        EXPECT_THROW(FrontEndCompressor{p}, std::invalid_argument);
    const FrontEndCompressor defaults;
    EXPECT_EQ(defaults.parameters().thresholdDbSpl, 65.0);
    EXPECT_EQ(defaults.parameters().releaseMs, 75.0);
}

}  // namespace
}  // namespace phonara
