// SPDX-License-Identifier: GPL-3.0-or-later
// Coefficients of the windowed-tone FIRs and the Butterworth designs.

#include "dsp/ButterworthBandPass.h"
#include "dsp/ButterworthLowPass.h"
#include "dsp/CosineFir.h"
#include "dsp/SineFir.h"
#include "tests/dsp/PlainReference.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace phonara {
namespace {

constexpr std::uint32_t kFs = 20000;

std::size_t nonZeroTaps(const FirFilter& f) {
    std::size_t count = 0;
    for (double t : f.taps()) count += t != 0.0;
    return count;
}

TEST(FirDesign, TapCountFollowsBandWidth) {
    struct Case {
        double width;
        std::size_t taps;
    };
    // L = floor(fs * 1.53 / W), capped at 100, odd counts made even.
    const Case cases[] = {
        {kFs * 1.53 / 37.5, 38},   // L = 37 -> 38
        {kFs * 1.53 / 100.0, 100},  // exactly 100
        {50.0, 100},                // far narrower: capped
        {kFs * 1.53 / 99.5, 100},   // 99 -> 100
        {kFs * 1.53 / 14.2, 14},
        {2000.0, 16},               // 15.3 -> 15 -> 16
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirFilter::tapCount(c.width, kFs), c.taps) << "width " << c.width;
        const SineFir f(c.width, 1000.0, kFs);
        const std::size_t expected = c.taps;
        // The sine tone is 0 at its first point, so one tap fewer is non-zero.
        EXPECT_EQ(nonZeroTaps(f), expected - 1) << "width " << c.width;
        EXPECT_EQ(f.firstTap(), 50 - expected / 2 + 1);
        EXPECT_EQ(f.endTap(), 50 + expected / 2);
        const CosineFir g(c.width, 1000.0, kFs);
        EXPECT_EQ(nonZeroTaps(g), expected);
    }
}

TEST(FirDesign, UnitGainAtTheCentre) {
    // Narrow, middle and wide bands, both tones: a unit sine at the centre
    // comes out with amplitude 1 once the filter has filled.
    const std::array<std::pair<double, double>, 4> bands = {
        {{96.0, 348.0}, {387.0, 1800.0}, {1559.0, 5700.0}, {2300.0, 7400.0}}};
    for (auto [width, centre] : bands) {
        const SineFir sine(width, centre, kFs);
        const CosineFir cosine(width, centre, kFs);
        for (int tone = 0; tone < 2; ++tone) {
            const FirFilter* f = tone == 0 ? static_cast<const FirFilter*>(&sine) : &cosine;
            Signal x(4000, kFs);
            for (std::uint32_t n = 0; n < x.length(); ++n)
                x[n] = std::sin(2.0 * std::numbers::pi * n * centre / kFs);
            const Signal y = f->process(x);
            double energy = 0.0;
            for (std::uint32_t n = 200; n < 4000; ++n) energy += y[n] * y[n];
            const double amplitude = std::sqrt(energy / 3800.0) * std::sqrt(2.0);
            EXPECT_NEAR(amplitude, 1.0, 5e-3) << "width " << width << " tone " << tone;
        }
    }
}

TEST(FirDesign, EmptyBandIsSilent) {
    for (double width : {0.0, -25.0}) {
        const SineFir f(width, 1000.0, kFs);
        EXPECT_TRUE(f.silent());
        for (double t : f.taps()) EXPECT_EQ(t, 0.0);
        const Signal y = f.process(plain::randomSignal(500, 1));
        for (std::uint32_t n = 0; n < y.length(); ++n) ASSERT_EQ(y[n], 0.0);
    }
}

std::complex<double> response(const IirFilter& f, double freq, std::uint32_t fs) {
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * freq / fs);
    std::complex<double> num = 0.0, den = 0.0, zk = 1.0;
    for (std::size_t k = 0; k < f.size(); ++k) {
        num += f.b()[k] * zk;
        den += f.a()[k] * zk;
        zk *= z;
    }
    return num / den;
}

TEST(ButterworthDesign, LowPassGains) {
    for (int order = 1; order <= 4; ++order) {
        const ButterworthLowPass f(order, kFs, 750.0);
        EXPECT_EQ(f.size(), static_cast<std::uint32_t>(order + 1));
        EXPECT_EQ(f.a()[0], 1.0);
        EXPECT_NEAR(std::abs(response(f, 0.0, kFs)), 1.0, 1e-12) << order;
        EXPECT_NEAR(std::abs(response(f, 750.0, kFs)), 1.0 / std::sqrt(2.0), 1e-12) << order;
    }
    // The order-2 formula written out.
    const double k = 1.0 / std::tan(std::numbers::pi * 350.0 / kFs);
    const double d = k * k + std::sqrt(2.0) * k + 1.0;
    const ButterworthLowPass f(2, kFs, 350.0);
    EXPECT_DOUBLE_EQ(f.b()[0], 1.0 / d);
    EXPECT_DOUBLE_EQ(f.b()[1], 2.0 / d);
    EXPECT_DOUBLE_EQ(f.a()[1], (2.0 - 2.0 * k * k) / d);
    EXPECT_DOUBLE_EQ(f.a()[2], (k * k - std::sqrt(2.0) * k + 1.0) / d);
}

TEST(ButterworthDesign, BandPassGains) {
    const double f1 = 300.0, f2 = 396.5;
    for (int order = 1; order <= 3; ++order) {
        const ButterworthBandPass f(order, kFs, f1, f2);
        EXPECT_EQ(f.size(), static_cast<std::uint32_t>(2 * order + 1));
        const double t1 = std::tan(std::numbers::pi * f1 / kFs);
        const double t2 = std::tan(std::numbers::pi * f2 / kFs);
        const double fm = std::atan(std::sqrt(t1 * t2)) * kFs / std::numbers::pi;
        EXPECT_NEAR(std::abs(response(f, fm, kFs)), 1.0, 1e-7) << order;
        EXPECT_NEAR(std::abs(response(f, f1, kFs)), 1.0 / std::sqrt(2.0), 1e-7) << order;
        EXPECT_NEAR(std::abs(response(f, f2, kFs)), 1.0 / std::sqrt(2.0), 1e-7) << order;
    }
}

TEST(ButterworthDesign, EmptyBandPassesNothing) {
    for (auto [lo, hi] : {std::pair{2000.0, 2000.0}, std::pair{2000.0, 1500.0}}) {
        const ButterworthBandPass f(3, kFs, lo, hi);
        for (double b : f.b()) EXPECT_EQ(b, 0.0);
        const Signal y = f.process(plain::randomSignal(300, 2));
        for (std::uint32_t n = 0; n < y.length(); ++n) ASSERT_EQ(y[n], 0.0);
    }
}

TEST(ButterworthDesign, BandPassUpToTheNyquistFrequencyStaysStable) {
    // fMax may be 10000 Hz at 20000 Hz: the top band's upper edge is then the
    // Nyquist frequency, where the plain design puts a pole on z = -1.
    const Signal noise = plain::randomSignal(200000, 3);
    for (double high : {9999.9, 10000.0, 12000.0}) {
        for (double low : {20.0, 7500.0, 9900.0}) {
            const ButterworthBandPass f(3, kFs, low, high);
            const ButterworthBandPass limit(3, kFs, low, 0.4995 * kFs);
            EXPECT_EQ(f.a(), limit.a());
            EXPECT_EQ(f.b(), limit.b());
            // The start (zero outputs against a non-zero input) rings for a
            // while near the band edges; afterwards the output stays bounded.
            const Signal y = f.process(noise);
            double peak = 0.0;
            for (std::uint32_t n = 100000; n < y.length(); ++n) peak = std::max(peak, std::fabs(y[n]));
            EXPECT_LT(peak, 3.0) << low << " - " << high;
        }
    }
    // Edges below the limit are designed as asked.
    const ButterworthBandPass below(3, kFs, 7500.0, 9990.0);
    EXPECT_NEAR(std::abs(response(below, 9990.0, kFs)), 1.0 / std::sqrt(2.0), 1e-6);
}

TEST(ButterworthDesign, OrdersOutsideTheRangeAreRefused) {
    EXPECT_THROW(ButterworthLowPass(0, kFs, 100.0), std::invalid_argument);
    EXPECT_THROW(ButterworthLowPass(5, kFs, 100.0), std::invalid_argument);
    EXPECT_THROW(ButterworthBandPass(4, kFs, 100.0, 200.0), std::invalid_argument);
}

// The designs compared with scipy.signal.butter (the bilinear transform with
// prewarping is what butter does for digital filters).
struct Design {
    bool bandPass;
    int order;
    std::uint32_t rate;
    double f1;
    double f2;  // band-pass only
};

std::vector<Design> designTable() {
    std::vector<Design> designs;
    for (int order = 1; order <= 4; ++order)
        for (double fc : {100.0, 350.0, 750.0, 2000.0, 5000.0, 9000.0})
            designs.push_back({false, order, kFs, fc, 0.0});
    // Every low-pass the system uses: smoother at rate / 2.4 for a few rates,
    // the resampler's 0.45 x lower rate.
    for (double stim : {10.0, 250.0, 1800.0, 10000.0 * 0.9})
        designs.push_back({false, 2, kFs, stim / 2.4, 0.0});
    designs.push_back({false, 2, 24000, 0.45 * 8000, 0.0});
    designs.push_back({false, 2, 44100, 0.45 * 20000, 0.0});
    designs.push_back({false, 2, 22050, 0.45 * 20000, 0.0});
    designs.push_back({false, 2, 40000, 0.45 * 11025, 0.0});
    designs.push_back({false, 2, 48000, 0.45 * 20000, 0.0});
    for (int order = 1; order <= 3; ++order)
        for (auto [a, b] : {std::pair{300.0, 396.0}, std::pair{1000.0, 1500.0},
                            std::pair{6000.0, 8500.0}, std::pair{20.0, 60.0}})
            designs.push_back({true, order, kFs, a, b});
    // The default analysis bands, order 3.
    const double step = (std::log(8500.0) - std::log(300.0)) / 12.0;
    for (int i = 0; i < 12; ++i)
        designs.push_back({true, 3, kFs, std::exp(std::log(300.0) + i * step),
                           std::exp(std::log(300.0) + (i + 1) * step)});
    return designs;
}

std::string scipyPython() {
#ifdef PHONARA_SCIPY_PYTHON
    return PHONARA_SCIPY_PYTHON;
#else
    return "python3";
#endif
}

TEST(ButterworthDesign, MatchesScipy) {
    const std::vector<Design> designs = designTable();
    std::ostringstream script;
    script.precision(17);
    script << "from scipy.signal import butter\n";
    for (const Design& d : designs) {
        if (d.bandPass)
            script << "b,a=butter(" << d.order << ",[" << d.f1 << "," << d.f2 << "],'bandpass',fs="
                   << d.rate << ")\n";
        else
            script << "b,a=butter(" << d.order << "," << d.f1 << ",'low',fs=" << d.rate << ")\n";
        script << "print(' '.join(repr(float(v)) for v in list(b)+list(a)))\n";
    }
    const std::string path = ::testing::TempDir() + "phonara_butter.py";
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(script.str().c_str(), file);
        std::fclose(file);
    }
    const std::string command = scipyPython() + " " + path + " 2>/dev/null";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get())) output += buffer;
    if (output.empty()) GTEST_SKIP() << "python3 with scipy is not available";

    std::istringstream lines(output);
    for (const Design& d : designs) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream values(line);
        std::unique_ptr<IirFilter> f;
        if (d.bandPass)
            f = std::make_unique<ButterworthBandPass>(d.order, d.rate, d.f1, d.f2);
        else
            f = std::make_unique<ButterworthLowPass>(d.order, d.rate, d.f1);
        std::vector<double> expected;
        for (double v; values >> v;) expected.push_back(v);
        ASSERT_EQ(expected.size(), 2 * f->size()) << line;
        // b is compared relative to its largest term (tiny for narrow bands).
        double bScale = 0.0;
        for (std::size_t i = 0; i < f->size(); ++i) bScale = std::max(bScale, std::fabs(expected[i]));
        for (std::size_t i = 0; i < f->size(); ++i) {
            EXPECT_NEAR(f->b()[i], expected[i], 1e-10 * bScale)
                << (d.bandPass ? "band-pass " : "low-pass ") << d.order << " " << d.f1 << " "
                << d.f2 << " @" << d.rate << " b" << i;
            EXPECT_NEAR(f->a()[i], expected[f->size() + i], 1e-12)
                << (d.bandPass ? "band-pass " : "low-pass ") << d.order << " " << d.f1 << " "
                << d.f2 << " @" << d.rate << " a" << i;
        }
    }
}

}  // namespace
}  // namespace phonara
