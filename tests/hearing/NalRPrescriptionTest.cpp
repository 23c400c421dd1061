// SPDX-License-Identifier: GPL-3.0-or-later
// NAL-R insertion gains against the published formula, and the aid's filter.

#include "hearing/LevelCalibration.h"
#include "hearing/NalRPrescription.h"

#include "Tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace phonara {
namespace {

// H500, H1000, H2000 = 40, 50, 60 dB HL: X = 0.15 * 50 = 7.5 dB.
const Audiogram kSloping({20, 30, 40, 50, 60, 70, 80});

TEST(NalRPrescription, GainsFollowTheFormula) {
    const auto formula = nalRInsertionGainsDb(kSloping);
    struct Case {
        std::size_t index;
        double gainDb;  // worked by hand: X + 0.31 H + k
    };
    for (const Case c : {Case{0, 7.5 + 0.31 * 30 - 17}, Case{1, 7.5 + 0.31 * 40 - 8}, Case{3, 7.5 + 0.31 * 50 + 1},
                         Case{5, 7.5 + 0.31 * 60 - 1}, Case{7, 7.5 + 0.31 * 70 - 2},
                         // 750 and 6000 Hz lie between audiogram points (log-frequency interpolation)
                         Case{2, 7.5 + 0.31 * (40 + 10 * std::log2(1.5)) - 3},
                         Case{8, 7.5 + 0.31 * (70 + 10 * std::log2(1.5)) - 2}})
        EXPECT_NEAR(formula[c.index], c.gainDb, 1e-9) << NalRPrescription::kFrequenciesHz[c.index];

    // The 250 Hz formula gives -0.2 dB: fitted as no gain.
    const NalRPrescription aid(kSloping);
    EXPECT_EQ(aid.insertionGainsDb()[0], 0.0);
    EXPECT_NEAR(aid.insertionGainsDb()[3], 24.0, 1e-9);
    EXPECT_EQ(aid.insertionGainDb(100), 0.0);
    EXPECT_NEAR(aid.insertionGainDb(8000), aid.insertionGainsDb()[8], 1e-12);
    // Normal hearing gets the k-corrections only: at most 1 dB (1000 and 1500 Hz).
    const NalRPrescription normal{Audiogram()};
    EXPECT_EQ(normal.insertionGainsDb(), (std::array<double, 9>{0, 0, 0, 1, 1, 0, 0, 0, 0}));
}

TEST(NalRPrescription, TheFilterGivesThePrescribedGainToTones) {
    const NalRPrescription aid(kSloping);
    for (std::uint32_t rate : {16000u, 44100u}) {
        for (double frequency : {250.0, 500.0, 1000.0, 2000.0, 4000.0}) {
            const Signal in = test::tone(frequency, 0.01, 0.3, rate);
            const Signal out = aid.process(in);
            ASSERT_EQ(out.length(), in.length());
            const std::uint32_t edge = rate / 10;
            const double gain = 20 * std::log10(rootMeanSquare(out.data() + edge, out.length() - 2 * edge) /
                                                rootMeanSquare(in.data() + edge, in.length() - 2 * edge));
            // 250 Hz sits at the foot of the steepest slope, which the 25 ms kernel rounds.
            EXPECT_NEAR(gain, aid.insertionGainDb(frequency), frequency < 300 ? 1.0 : 0.5) << frequency << " Hz at " << rate;
            // No delay: the output is in phase with the input.
            double correlation = 0, energy = 0;
            for (std::uint32_t i = edge; i < in.length() - edge; ++i) {
                correlation += in[i] * out[i];
                energy += in[i] * in[i];
            }
            EXPECT_GT(correlation / energy, 0.9 * std::pow(10.0, gain / 20)) << frequency;
        }
    }
}

// The FFT convolution against the plain sum over the kernel, across block
// boundaries (at 16000 Hz: 401 taps, 2048-point transforms, blocks of 1648).
TEST(NalRPrescription, TheFilterIsTheKernelsConvolution) {
    const NalRPrescription aid(kSloping);
    const std::vector<double> h = aid.kernel(16000);
    ASSERT_EQ(h.size() % 2, 1u);
    const std::ptrdiff_t half = static_cast<std::ptrdiff_t>(h.size() / 2);
    for (std::uint32_t length : {1u, 200u, 1647u, 1648u, 1649u, 5000u}) {
        const Signal in = test::whiteNoise(length / 16000.0, 16000);
        ASSERT_EQ(in.length(), length);
        const Signal out = aid.process(in);
        ASSERT_EQ(out.length(), length);
        double worst = 0;
        for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(length); ++i) {
            double plain = 0;
            for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - half);
                 j <= std::min<std::ptrdiff_t>(length - 1, i + half); ++j)
                plain += h[static_cast<std::size_t>(i - j + half)] * in[j];
            worst = std::max(worst, std::fabs(out[i] - plain));
        }
        EXPECT_LT(worst, 1e-12) << length;
    }
    EXPECT_EQ(aid.process(Signal(0, 16000)).length(), 0u);
}

}  // namespace
}  // namespace phonara
