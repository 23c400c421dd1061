// SPDX-License-Identifier: GPL-3.0-or-later
// Peak normalisation, linear interpolation and sample-rate conversion.

#include "dsp/ButterworthLowPass.h"
#include "dsp/Interpolator.h"
#include "dsp/PeakNormaliser.h"
#include "dsp/Resampler.h"
#include "tests/dsp/PlainReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace phonara {
namespace {

TEST(PeakNormaliser, ScalesTheLargestMagnitudeTo09999) {
    const Signal x(std::vector<double>{0.5, -2.0, 1.0}, 8000);
    const Signal y = PeakNormaliser().process(x);
    ASSERT_EQ(y.length(), 3u);
    EXPECT_EQ(y.rate(), 8000u);
    EXPECT_DOUBLE_EQ(y[0], 0.249975);
    EXPECT_DOUBLE_EQ(y[1], -0.9999);
    EXPECT_DOUBLE_EQ(y[2], 0.49995);
    EXPECT_EQ(x[1], -2.0);  // input untouched
    Signal inPlace = x;
    PeakNormaliser().processInPlace(inPlace);
    EXPECT_EQ(plain::firstDifference(inPlace, y), -1);
}

TEST(PeakNormaliser, SilenceAndEmptyStaySo) {
    for (std::uint32_t length : {0u, 1u, 5u}) {
        const Signal y = PeakNormaliser().process(Signal(length, 20000));
        ASSERT_EQ(y.length(), length);
        for (std::uint32_t t = 0; t < length; ++t) EXPECT_EQ(y[t], 0.0);
    }
}

// Peaks so small that 1 / peak overflows still give finite samples, the
// loudest exactly at the target; where 1 / peak is finite the doubles are
// those of the plain formula, bit for bit.
TEST(PeakNormaliser, TinyPeaksStayFinite) {
    const double smallest = std::numeric_limits<double>::denorm_min();
    for (const double peak : {1.0, 1e-300, 5.6e-309, 4e-309, 1e-310, 3 * smallest, smallest}) {
        std::vector<double> samples;
        for (int t = 0; t < 200; ++t) samples.push_back(peak * std::sin(0.05 * t + 0.3));
        samples[77] = -peak;
        const Signal x(samples, 20000);
        Signal y = PeakNormaliser().process(x);
        double largest = 0.0;
        for (std::uint32_t t = 0; t < y.length(); ++t) {
            ASSERT_TRUE(std::isfinite(y[t])) << peak << " at " << t;
            largest = std::max(largest, std::fabs(y[t]));
        }
        EXPECT_EQ(y[77], -largest) << peak;
        if (std::isfinite(1.0 / peak)) {
            const double factor = (1.0 / peak) * PeakNormaliser::kPeak;
            for (std::uint32_t t = 0; t < y.length(); ++t) ASSERT_EQ(y[t], x[t] * factor) << peak;
            continue;
        }
        EXPECT_EQ(largest, PeakNormaliser::kPeak) << peak;
        // The shape kept as well as the subnormal input allows.
        const double resolution = smallest / peak;
        for (std::uint32_t t = 0; t < y.length(); ++t)
            EXPECT_NEAR(y[t], x[t] / peak * PeakNormaliser::kPeak, 2 * resolution + 1e-15) << peak << " at " << t;
        Signal inPlace = x;
        PeakNormaliser().processInPlace(inPlace);
        EXPECT_EQ(plain::firstDifference(inPlace, y), -1);
    }
}

TEST(Interpolator, LinearBetweenNeighbours) {
    const Signal x(std::vector<double>{0.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}, 8000);
    const Signal y = Interpolator().toLength(x, 5);
    ASSERT_EQ(y.length(), 5u);
    EXPECT_EQ(y.rate(), 5000u);
    // tau = 1.6 i; end points copied.
    const double expected[] = {0.0, 1.6, 3.2, 4.8, 7.0};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(y[i], expected[i], 1e-12) << i;
    EXPECT_EQ(plain::firstDifference(Interpolator().toLength(x, 8), x), -1);
    EXPECT_EQ(plain::firstDifference(Interpolator().process(x), x), -1);
}

TEST(Interpolator, DegenerateLengths) {
    const Signal x(std::vector<double>{3.0, 4.0}, 100);
    const Signal one = Interpolator().toLength(x, 1);
    ASSERT_EQ(one.length(), 1u);
    EXPECT_EQ(one[0], 4.0);  // the last sample is written last
    EXPECT_EQ(one.rate(), 50u);
    EXPECT_EQ(Interpolator().toLength(x, 0).length(), 0u);
    // Stretching is not asked for by the engine, but stays inside the input.
    const Signal longer = Interpolator().toLength(x, 7);
    ASSERT_EQ(longer.length(), 7u);
    for (std::uint32_t i = 0; i < 7; ++i) EXPECT_TRUE(longer[i] >= 3.0 && longer[i] <= 4.0);
    EXPECT_EQ(Interpolator().toLength(Signal(1, 100), 3).length(), 3u);
    EXPECT_EQ(Interpolator().toLength(Signal(0, 100), 3).length(), 3u);
}

TEST(Resampler, LengthsAndStoredRates) {
    struct Case {
        std::uint32_t from;
        std::uint32_t length;
        std::uint32_t to;
        std::uint32_t expectedLength;
        std::uint32_t expectedRate;
    };
    const Case cases[] = {
        {8000, 8000, 20000, 20000, 20000},
        {8000, 1001, 20000, 2503, 20004},
        {44100, 44100, 20000, 20000, 20000},
        {11025, 11025, 20000, 20000, 20000},
        {22050, 2205, 20000, 2000, 20000},
        {48000, 7, 20000, 2, 13714},
        {8000, 1, 20000, 3, 24000},
        {44100, 1, 20000, 0, 20000},
        {8000, 0, 20000, 0, 20000},
    };
    for (const Case& c : cases) {
        const Signal x = plain::randomSignal(c.length, c.length, c.from);
        const Signal y = Resampler().toRate(x, c.to);
        EXPECT_EQ(y.length(), c.expectedLength) << c.from << " " << c.length;
        if (c.expectedLength > 0) {
            EXPECT_EQ(y.rate(), c.expectedRate) << c.from << " " << c.length;
        }
        double peak = 0.0;
        for (std::uint32_t t = 0; t < y.length(); ++t) {
            ASSERT_TRUE(std::isfinite(y[t]));
            peak = std::max(peak, std::fabs(y[t]));
        }
        if (peak != 0.0) {
            EXPECT_DOUBLE_EQ(peak, 0.9999);
        }
    }
}

TEST(Resampler, UpsamplingHoldsFiltersAndInterpolates) {
    // 8000 -> 20000: hold by 3 to 24000 Hz, low-pass at 3600 Hz, 20000 samples.
    const Signal x = plain::randomSignal(800, 9, 8000);
    Signal held(2400, 24000);
    for (std::uint32_t t = 0; t < 2400; ++t) held[t] = x[t / 3];
    const Signal filtered = plain::iir(ButterworthLowPass(2, 24000, 3600.0), held);
    const Signal expected = PeakNormaliser().process(Interpolator().toLength(filtered, 2000));
    const Signal y = Resampler().toRate(x, 20000);
    EXPECT_EQ(plain::firstDifference(y, expected), -1);
    EXPECT_EQ(y[0], 0.0);  // the low-pass starts with zeros
}

TEST(Resampler, DownsamplingFiltersAtTheTarget) {
    const Signal x = plain::randomSignal(4410, 10, 44100);
    const Signal filtered = plain::iir(ButterworthLowPass(2, 44100, 9000.0), x);
    const Signal expected = PeakNormaliser().process(Interpolator().toLength(filtered, 2000));
    EXPECT_EQ(plain::firstDifference(Resampler().toRate(x, 20000), expected), -1);
}

TEST(Resampler, EqualRatesGiveAnUnscaledCopy) {
    const Signal x = plain::randomSignal(100, 3, 20000);
    const Signal y = Resampler().toRate(x, 20000);
    EXPECT_EQ(plain::firstDifference(y, x), -1);
    EXPECT_EQ(plain::firstDifference(Resampler().process(x), x), -1);
}

TEST(Resampler, UnmanageableSizesAreAnAllocationFailure) {
    // A 1 Hz sound converted to 20000 Hz would need 20000 x its length.
    EXPECT_THROW(Resampler().toRate(Signal(300000, 1), 20000), std::bad_alloc);
}

}  // namespace
}  // namespace phonara
