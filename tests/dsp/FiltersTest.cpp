// SPDX-License-Identifier: GPL-3.0-or-later
// Applying the filters, and the two envelope detectors.

#include "dsp/BandLayout.h"
#include "dsp/ButterworthBandPass.h"
#include "dsp/ButterworthLowPass.h"
#include "dsp/CosineFir.h"
#include "dsp/HilbertDetector.h"
#include "dsp/RectifierDetector.h"
#include "dsp/SineFir.h"
#include "tests/dsp/PlainReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace phonara {
namespace {

constexpr std::uint32_t kFs = 20000;

// Lengths around the warm-up and the vectorised blocks of 16 and 2048.
const std::uint32_t kLengths[] = {0, 1, 2, 3, 99, 100, 101, 115, 116, 117, 131, 2147, 2148, 2149,
                                  2163, 4196, 10007};

TEST(FirFilter, OptimisedPathGivesThePlainSums) {
    // Widths from the full 100 taps down to a 4-tap window, and a silent one.
    for (double width : {50.0, 306.0, 700.0, 2300.0, 7000.0, 0.0}) {
        const SineFir sine(width, 1500.0, kFs);
        const CosineFir cosine(width, 1500.0, kFs);
        for (std::uint32_t length : kLengths) {
            const Signal x = plain::randomSignal(length, length + 7);
            EXPECT_EQ(plain::firstDifference(sine.process(x), plain::fir(sine, x)), -1)
                << "width " << width << " length " << length;
            EXPECT_EQ(plain::firstDifference(cosine.process(x), plain::fir(cosine, x)), -1)
                << "width " << width << " length " << length;
        }
    }
}

TEST(FirFilter, ImpulseResponseAfterTheWarmUp) {
    const SineFir f(300.0, 1000.0, kFs);
    Signal early(400, kFs);
    early[0] = 1.0;
    const Signal y0 = f.process(early);
    for (std::uint32_t n = 0; n < y0.length(); ++n) ASSERT_EQ(y0[n], 0.0) << n;

    Signal late(400, kFs);
    late[200] = 1.0;
    const Signal y = f.process(late);
    for (std::uint32_t n = 0; n < y.length(); ++n) {
        const double expected = n >= 200 && n < 300 ? f.taps()[n - 200] : 0.0;
        ASSERT_EQ(y[n], expected) << n;
    }
    EXPECT_EQ(y.rate(), kFs);
}

TEST(IirFilter, MatchesThePlainRecursionInAndOutOfPlace) {
    const ButterworthLowPass lowPasses[] = {{1, kFs, 750.0}, {2, kFs, 350.0}, {3, kFs, 2000.0},
                                            {4, kFs, 900.0}};
    const ButterworthBandPass bandPasses[] = {{1, kFs, 300.0, 400.0}, {2, kFs, 300.0, 400.0},
                                              {3, kFs, 300.0, 400.0}};
    std::vector<const IirFilter*> filters;
    for (const auto& f : lowPasses) filters.push_back(&f);
    for (const auto& f : bandPasses) filters.push_back(&f);
    for (const IirFilter* f : filters) {
        for (std::uint32_t length : {0u, 1u, 2u, 3u, 4u, 6u, 7u, 8u, 1000u}) {
            const Signal x = plain::randomSignal(length, length);
            const Signal expected = plain::iir(*f, x);
            const Signal y = f->process(x);
            EXPECT_EQ(plain::firstDifference(y, expected), -1)
                << "size " << f->size() << " length " << length;
            Signal inPlace = x;
            f->processInPlace(inPlace);
            EXPECT_EQ(plain::firstDifference(inPlace, expected), -1)
                << "size " << f->size() << " length " << length;
            // Two signals in one pass, of equal and of different lengths.
            for (std::uint32_t other : {length, length + 5}) {
                const Signal z = plain::randomSignal(other, other + 99);
                Signal first = x, second = z;
                f->processInPlace(first, second);
                EXPECT_EQ(plain::firstDifference(first, expected), -1) << length << "/" << other;
                EXPECT_EQ(plain::firstDifference(second, plain::iir(*f, z)), -1)
                    << length << "/" << other;
            }
            // Warm-up: the first `size` outputs (or all of a short input) are 0.
            for (std::uint32_t n = 0; n < std::min(length, f->size()); ++n) EXPECT_EQ(y[n], 0.0);
        }
    }
}

// |H(e^jw)| of a filter run as second-order sections, at `freq` Hz.
double sectionsMagnitude(const IirFilter& f, double freq) {
    const std::complex<double> u = std::polar(1.0, -2.0 * std::numbers::pi * freq / kFs);
    std::complex<double> h = 1.0;
    for (const SecondOrderSection& s : f.sections())
        h *= (s.b[0] + s.b[1] * u + s.b[2] * u * u) / (1.0 + s.a[1] * u + s.a[2] * u * u);
    return std::abs(h);
}

TEST(ButterworthBandPass, DirectFormWhereItRealisesTheDesignSectionsElsewhere) {
    // The default layout and other ordinary bands keep the direct form, and so
    // the plain recursion's exact results.
    const BandLayout defaults = layOutBands(300.0, 8500.0, 12);
    for (std::uint32_t i = 0; i < defaults.count(); ++i) {
        const ButterworthBandPass f(3, kFs, defaults.low[i], defaults.high[i]);
        EXPECT_FALSE(f.runsAsSections()) << "band " << i;
    }
    for (const auto& [low, high] : {std::pair{1000.0, 1320.0}, {300.0, 400.0}, {6400.0, 8500.0}})
        EXPECT_FALSE(ButterworthBandPass(3, kFs, low, high).runsAsSections()) << low;

    // Low or narrow bands, whose expanded denominator loses the design, and
    // bands reaching the highest edge, whose direct form starts with a burst,
    // run as sections with the designed gains and a response that dies away.
    struct Case {
        double low, high;
    };
    for (const Case c : {Case{20.0, 24.5}, Case{20.0, 26.1}, Case{30.0, 33.0}, Case{100.0, 104.0},
                         Case{50.0, 63.0}, Case{150.0, 250.0},
                         Case{7466.0, 9990.0}}) {
        const ButterworthBandPass f(3, kFs, c.low, c.high);
        ASSERT_TRUE(f.runsAsSections()) << c.low << ".." << c.high;
        const double t1 = std::tan(std::numbers::pi * c.low / kFs);
        const double t2 = std::tan(std::numbers::pi * c.high / kFs);
        const double centre = std::atan(std::sqrt(t1 * t2)) * kFs / std::numbers::pi;
        EXPECT_NEAR(sectionsMagnitude(f, centre), 1.0, 1e-9) << c.low;
        EXPECT_NEAR(sectionsMagnitude(f, c.low), std::numbers::sqrt2 / 2.0, 1e-6) << c.low;
        EXPECT_NEAR(sectionsMagnitude(f, c.high), std::numbers::sqrt2 / 2.0, 1e-6) << c.low;
        Signal impulse(5 * kFs, kFs);
        impulse[0] = 1.0;
        const Signal y = f.process(impulse);
        double early = 0.0, late = 0.0;  // the first and the fifth second
        for (std::uint32_t n = 0; n < kFs; ++n) early = std::max(early, std::fabs(y[n]));
        for (std::uint32_t n = 4 * kFs; n < y.length(); ++n) late = std::max(late, std::fabs(y[n]));
        EXPECT_TRUE(std::isfinite(early)) << c.low;
        EXPECT_LT(late, 1e-6 * early) << c.low;
    }
}

TEST(IirFilter, BlockWiseGivesTheWholeSignalResult) {
    const ButterworthLowPass lowPass(2, kFs, 350.0);
    const ButterworthBandPass direct(3, kFs, 1000.0, 1320.0);
    const ButterworthBandPass direct5(2, kFs, 1000.0, 1320.0);  // 5 coefficients
    const ButterworthBandPass sections(3, kFs, 20.0, 24.5);
    ASSERT_FALSE(direct.runsAsSections());
    ASSERT_FALSE(direct5.runsAsSections());
    ASSERT_TRUE(sections.runsAsSections());
    const Signal x = plain::randomSignal(5003, 5);
    for (const IirFilter* f : {static_cast<const IirFilter*>(&lowPass),
                               static_cast<const IirFilter*>(&direct),
                               static_cast<const IirFilter*>(&direct5),
                               static_cast<const IirFilter*>(&sections)}) {
        const Signal whole = f->process(x);
        for (std::size_t block : {1u, 2u, 6u, 7u, 8u, 64u, 1000u, 5003u}) {
            Signal y(x.length(), kFs);
            IirFilter::State state = f->makeState();
            for (std::size_t at = 0; at < x.length(); at += block) {
                const std::size_t count = std::min<std::size_t>(block, x.length() - at);
                // In place on odd blocks, into another buffer on even ones.
                if ((at / block) % 2) {
                    std::copy(x.data() + at, x.data() + at + count, y.data() + at);
                    f->processBlock(state, y.data() + at, y.data() + at, count);
                } else {
                    f->processBlock(state, x.data() + at, y.data() + at, count);
                }
            }
            EXPECT_EQ(plain::firstDifference(y, whole), -1)
                << "size " << f->size() << " sections " << f->runsAsSections() << " block "
                << block;
        }
    }
}

TEST(IirFilter, ChannelsSideBySideGiveTheirOwnResults) {
    // Order 2 low-pass (grouped), order 3 band-pass (one by one); blocks
    // shorter than the start-up, then longer ones.
    const ButterworthLowPass lowPass(2, kFs, 350.0);
    const ButterworthBandPass bandPass(3, kFs, 1000.0, 1320.0);
    for (const IirFilter* f : {static_cast<const IirFilter*>(&lowPass),
                               static_cast<const IirFilter*>(&bandPass)}) {
        for (std::size_t channels = 1; channels <= 6; ++channels) {
            std::vector<Signal> y;
            std::vector<double*> data;
            std::vector<IirFilter::State> states(channels);
            std::vector<IirFilter::State*> statePointers;
            for (std::size_t k = 0; k < channels; ++k) {
                y.push_back(plain::randomSignal(3001, 70 + k));
                statePointers.push_back(&states[k]);
            }
            for (auto& signal : y) data.push_back(signal.data());
            for (std::size_t at = 0, block = 1; at < 3001; at += block, block = 2 * block + 1) {
                const std::size_t count = std::min<std::size_t>(block, 3001 - at);
                std::vector<double*> here;
                for (double* p : data) here.push_back(p + at);
                f->processBlocksInPlace(statePointers.data(), here.data(), channels, count);
            }
            for (std::size_t k = 0; k < channels; ++k)
                EXPECT_EQ(plain::firstDifference(y[k], f->process(plain::randomSignal(3001, 70 + k))), -1)
                    << "size " << f->size() << " channels " << channels << " channel " << k;
        }
    }
}

TEST(HilbertDetector, EnvelopeIsTheQuadratureMagnitude) {
    const HilbertDetector d(306.0, 1200.0, kFs);
    for (std::uint32_t length : kLengths) {
        const Signal x = plain::randomSignal(length, length + 3);
        const Signal s = plain::fir(d.sine(), x);
        const Signal c = plain::fir(d.cosine(), x);
        Signal expected(length, kFs);
        for (std::uint32_t n = 0; n < length; ++n) expected[n] = std::sqrt(s[n] * s[n] + c[n] * c[n]);
        EXPECT_EQ(plain::firstDifference(d.process(x), expected), -1) << "length " << length;
    }
}

TEST(HilbertDetector, SteadySineGivesItsAmplitude) {
    // The lowest, a middle and the highest default band (300 .. 8500 Hz in 12).
    const double step = (std::log(8500.0) - std::log(300.0)) / 12.0;
    struct Case {
        int band;
        double tolerance;
    };
    for (const Case c : {Case{0, 0.0075}, Case{6, 0.0011}, Case{11, 0.01}}) {
        const double lo = std::exp(std::log(300.0) + c.band * step);
        const double hi = std::exp(std::log(300.0) + (c.band + 1) * step);
        const double centre = (lo + hi) * 0.5;
        const HilbertDetector d(hi - lo, centre, kFs);
        const double amplitude = 0.37;
        Signal x(6000, kFs);
        for (std::uint32_t n = 0; n < x.length(); ++n)
            x[n] = amplitude * std::sin(2.0 * std::numbers::pi * n * centre / kFs + 0.3);
        const Signal e = d.process(x);
        for (std::uint32_t n = 0; n < 100; ++n) ASSERT_EQ(e[n], 0.0);
        for (std::uint32_t n = 200; n < e.length(); ++n)
            ASSERT_NEAR(e[n] / amplitude, 1.0, c.tolerance) << "band " << c.band << " at " << n;
    }
}

TEST(RectifierDetector, BandPassRectifyLowPass) {
    const ButterworthBandPass band(3, kFs, 1000.0, 1320.0);
    const ButterworthLowPass smoother(2, kFs, 350.0);
    const RectifierDetector own(1000.0, 1320.0, kFs);
    const RectifierDetector lent(1000.0, 1320.0, kFs, RectifierDetector::makeSmoother(kFs));
    EXPECT_EQ(own.smoother().b(), smoother.b());
    EXPECT_EQ(own.smoother().a(), smoother.a());
    for (std::uint32_t length : {0u, 2u, 5u, 500u}) {
        const Signal x = plain::randomSignal(length, 11);
        Signal y = plain::iir(band, x);
        for (std::uint32_t n = 0; n < length; ++n) y[n] = std::fabs(y[n]);
        const Signal expected = plain::iir(smoother, y);
        EXPECT_EQ(plain::firstDifference(own.process(x), expected), -1) << length;
        EXPECT_EQ(plain::firstDifference(lent.process(x), expected), -1) << length;
    }
}

TEST(RectifierDetector, SmootherFollowsTheRate) {
    const RectifierDetector d(1000.0, 1320.0, 16000);
    const ButterworthLowPass expected(2, 16000, 350.0);
    EXPECT_EQ(d.smoother().rate(), 16000u);
    EXPECT_EQ(d.smoother().b(), expected.b());
}

}  // namespace
}  // namespace phonara
