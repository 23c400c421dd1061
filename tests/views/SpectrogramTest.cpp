// SPDX-License-Identifier: GPL-3.0-or-later
// Spectrogram numbers and colour scale.

#include "views/ColourScale.h"
#include "views/FigureRenderer.h"
#include "views/Spectrogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace phonara {
namespace {

Signal tone(double hz, double amplitude, std::uint32_t length, std::uint32_t rate = 20000) {
    Signal x(length, rate);
    for (std::uint32_t t = 0; t < length; ++t)
        x[t] = amplitude * std::sin(2.0 * std::numbers::pi * hz * t / rate);
    return x;
}

TEST(Spectrogram, GridCoversTheSoundUpTo10000Hz) {
    const Spectrogram s = Spectrogram::compute(Signal(20000, 20000));
    EXPECT_EQ(s.frameCount(), (20000u - 1) / 128 + 1);
    EXPECT_EQ(s.binCount(), 257u);
    EXPECT_DOUBLE_EQ(s.binFrequency(256), 10000.0);
    EXPECT_DOUBLE_EQ(s.duration(), 1.0);
    EXPECT_DOUBLE_EQ(s.frameTime(10), 10 * 128 / 20000.0);
    // A lower rate stops at its Nyquist frequency; nothing gives no frame.
    const Spectrogram low = Spectrogram::compute(Signal(8000, 8000));
    EXPECT_DOUBLE_EQ(low.maxFrequency(), 4000.0);
    EXPECT_EQ(low.binCount(), 257u);
    EXPECT_EQ(Spectrogram::compute(Signal(0, 20000)).frameCount(), 0u);
    EXPECT_EQ(Spectrogram::compute(Signal(1, 20000)).frameCount(), 1u);
}

TEST(Spectrogram, ToneEnergyInItsBin) {
    struct Case {
        double hz;
        double amplitude;
        std::size_t bin;
        double db;  // expected level in that bin
    };
    const Case cases[] = {
        {1562.5, 1.0, 40, 0.0},     // on a bin: a full-scale sine reads 0 dB
        {1500.0, 0.5, 38, -7.5},    // between bins (38.4): about -6 dB less the scalloping
        {9000.0, 0.1, 230, -20.0},  // near the top
        {200.0, 1.0, 5, -0.5},      // 5.12 bins
    };
    for (const Case& c : cases) {
        const Spectrogram s = Spectrogram::compute(tone(c.hz, c.amplitude, 10000));
        for (std::size_t f : {std::size_t{10}, s.frameCount() / 2, s.frameCount() - 10}) {
            const float* levels = s.frame(f);
            const auto loudest = static_cast<std::size_t>(std::max_element(levels, levels + s.binCount()) - levels);
            EXPECT_EQ(loudest, c.bin) << c.hz << " Hz, frame " << f;
            EXPECT_NEAR(levels[loudest], c.db, 1.0) << c.hz << " Hz";
            EXPECT_LT(levels[c.bin > 20 ? c.bin - 20 : c.bin + 20], c.db - 60.0) << c.hz << " Hz leaks";
        }
        EXPECT_EQ(s.binAt(c.hz), static_cast<std::size_t>(std::round(c.hz * 512 / 20000)));
    }
}

TEST(Spectrogram, PixelsPutTheToneOnItsRowAndTheLoudestFrameInItsColumn) {
    // A 5000 Hz tone in the second half only: the picture's middle row is
    // bright in the right half, dark in the left; a narrow click in the first
    // half survives being binned into a single column.
    Signal x(40000, 20000);
    for (std::uint32_t t = 20000; t < 40000; ++t) x[t] = std::sin(2.0 * std::numbers::pi * 5000.0 * t / 20000);
    x[5000] = 1.0;
    const Spectrogram s = Spectrogram::compute(x);
    const ColourScale scale(0.0, 80.0, ColourScale::Palette::Grey);
    const int w = 100, h = 100;
    const auto pixels = spectrogramPixels(s, {0.0, 2.0}, w, h, scale);
    auto value = [&](int px, int py) { return pixels[static_cast<std::size_t>(py) * w + px] & 0xff; };
    EXPECT_LT(value(75, 50), 60u);   // grey map: loud is dark
    EXPECT_GT(value(25, 50), 200u);
    EXPECT_GT(value(75, 20), 150u);  // 7000 Hz: quiet
    EXPECT_LT(value(12, 80), 200u);  // the click at 0.25 s
    // Beyond the sound, the picture stays white.
    const auto beyond = spectrogramPixels(s, {1.0, 4.0}, w, h, scale);
    EXPECT_EQ(beyond[static_cast<std::size_t>(50) * w + 90], 0xffffffffu);
}

TEST(ColourScale, FixedRangeBelowTheTop) {
    const ColourScale scale(0.0, 80.0);
    EXPECT_EQ(scale.position(-80.0), 0.0);
    EXPECT_EQ(scale.position(-100.0), 0.0);
    EXPECT_EQ(scale.position(0.0), 1.0);
    EXPECT_EQ(scale.position(12.0), 1.0);
    EXPECT_DOUBLE_EQ(scale.position(-20.0), 0.75);
    EXPECT_EQ(scale.position(std::nan("")), 0.0);
    // Lightness rises with level in both palettes (grey runs dark for loud).
    for (auto palette : {ColourScale::Palette::Spectral, ColourScale::Palette::Grey}) {
        const ColourScale s(0.0, 80.0, palette);
        auto lightness = [&](double db) {
            const Rgb c = s.colour(db);
            return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
        };
        for (double db = -75.0; db <= 0.0; db += 5.0) {
            if (palette == ColourScale::Palette::Grey)
                EXPECT_LT(lightness(db), lightness(db - 5.0)) << db;
            else
                EXPECT_GT(lightness(db), lightness(db - 5.0)) << db;
        }
    }
}

}  // namespace
}  // namespace phonara
