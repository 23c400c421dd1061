// SPDX-License-Identifier: GPL-3.0-or-later
// The electrodogram from the engine's stimulation pattern, and the band map.

#include "dsp/AnalysisStage.h"
#include "dsp/CisProcessor.h"
#include "dsp/SynthesisStage.h"
#include "dsp/WorkingRate.h"
#include "implant/ImplantMap.h"
#include "views/BandMap.h"
#include "views/Electrodogram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace phonara {
namespace {

TEST(Electrodogram, ToneInOneBandMarksOnlyItsChannel) {
    SimParams p;
    p.n_on.set(1);
    const double hz = AnalysisStage(p, kWorkingRate).bands().centre[7];
    Signal x(20000, kWorkingRate);
    for (std::uint32_t t = 0; t < x.length(); ++t) x[t] = 0.5 * std::sin(2.0 * std::numbers::pi * hz * t / kWorkingRate);
    auto pattern = std::make_shared<StimulationPattern>();
    NoiseGenerator noise;
    CisProcessor(p, kWorkingRate).process(x, noise, pattern.get());
    const Electrodogram e(pattern);
    ASSERT_EQ(e.channelCount(), p.n_inserted_ch.get());
    EXPECT_GT(e.peak(), 0.0);
    // Zoomed out (from the bins) and zoomed in (from the frames).
    for (const auto& [begin, end, columns] : {std::tuple{0.0, 1.0, 200}, std::tuple{0.5, 0.52, 300}}) {
        const auto peaks = e.columnPeaks(begin, end, columns);
        std::size_t marked = 0;
        for (std::uint32_t k = 0; k < e.channelCount(); ++k)
            for (int c = columns / 20; c < columns; ++c) {
                const float v = peaks[k * columns + c];
                if (k != 7) {
                    EXPECT_EQ(v, 0.0f) << "channel " << k << " column " << c;
                } else if (v > 0.0f) {
                    ++marked;
                }
            }
        // 0.02 s: one mark per frame, each in its own column.
        if (columns == 300) EXPECT_NEAR(static_cast<double>(marked), p.rate.get() * 0.02, 1.0);
        else EXPECT_GT(marked, 180u);
    }
}

TEST(Electrodogram, BinnedColumnsAreTheLoudestFrameOfEachColumn) {
    // A random pattern of 7 channels; columns of a whole number of bins, so
    // the binned picture must equal the plain maximum over each column.
    auto pattern = std::make_shared<StimulationPattern>();
    pattern->channelCount = 7;
    pattern->workingRate = 20000;
    std::mt19937 random(3);
    pattern->frameFirst.push_back(0);
    for (std::uint64_t start = 0; start < 40000; start += 13) {
        pattern->frameStart.push_back(start);
        for (int pick = 0; pick < 3; ++pick) {
            pattern->channel.push_back(static_cast<std::uint16_t>(random() % 7));
            pattern->value.push_back(std::uniform_real_distribution<double>(-0.1, 1.0)(random));
        }
        pattern->frameFirst.push_back(pattern->channel.size());
    }
    const Electrodogram e(pattern, 20);
    const std::size_t columns = 100;  // 400 samples, 20 bins each
    const auto peaks = e.columnPeaks(0.0, 2.0, columns);
    std::vector<float> expected(7 * columns, 0.0f);
    for (std::size_t f = 0; f < pattern->frameCount(); ++f)
        for (auto i = pattern->frameFirst[f]; i < pattern->frameFirst[f + 1]; ++i) {
            float& slot = expected[pattern->channel[i] * columns + pattern->frameStart[f] / 400];
            slot = std::max(slot, static_cast<float>(std::max(pattern->value[i], 0.0)));
        }
    EXPECT_EQ(peaks, expected);
    // The same columns from the frames (a narrow span) agree too.
    const auto fine = e.columnPeaks(0.2, 0.22, 4);
    for (std::uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(*std::max_element(fine.begin() + k * 4, fine.begin() + k * 4 + 4), expected[k * columns + 10]);
    // Outside the run and degenerate spans: nothing, never a crash.
    for (const auto& [begin, end] : {std::pair{5.0, 6.0}, std::pair{-3.0, -1.0}, std::pair{1.0, 1.0}})
        for (float v : e.columnPeaks(begin, end, 10)) EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(e.columnPeaks(0.0, 1.0, 0).empty());
}

TEST(BandMap, EdgesAreTheEnginesForEveryOption) {
    SimParams plain;
    SimParams shifted;
    shifted.freq_shift.set(true);
    shifted.n_chan_ci.set(16);
    shifted.n_inserted_ch.set(12);
    SimParams eas;
    eas.eas.set(true);
    for (const SimParams* p : {&plain, &shifted, &eas}) {
        const BandMap map = BandMap::fromParams(*p, kWorkingRate);
        const BandLayout a = AnalysisStage(*p, kWorkingRate).bands();
        const BandLayout s = SynthesisStage(*p, kWorkingRate).bands();
        EXPECT_EQ(map.analysis.low, a.low);
        EXPECT_EQ(map.analysis.high, a.high);
        EXPECT_EQ(map.synthesis.low, s.low);
        EXPECT_EQ(map.synthesis.high, s.high);
        EXPECT_EQ(map.shifted, p->freq_shift.get());
        EXPECT_EQ(map.eas, p->eas.get());
    }
    const BandMap shift = BandMap::fromParams(shifted, kWorkingRate);
    EXPECT_GT(shift.synthesis.low[0], shift.analysis.low[0]);
    const BandMap withEas = BandMap::fromParams(eas, kWorkingRate);
    EXPECT_EQ(withEas.acousticTop, eas.cutoff_freq.get());
    EXPECT_DOUBLE_EQ(withEas.analysis.low[0], eas.cutoff_freq.get());
}

TEST(BandMap, WithAMapEachChannelHasItsElectrodeAndPlace) {
    SimParams p;
    ImplantMap greenwood;
    greenwood.contacts = 10;
    greenwood.off = {2, 9};
    greenwood.insertion = ImplantMap::Insertion::Angle;
    greenwood.insertionValue = 360.0;
    ImplantMap flat = greenwood;  // place map "none": nothing moved
    flat.placeMap = ImplantMap::PlaceMap::None;
    for (const ImplantMap* m : {&greenwood, &flat}) {
        ASSERT_EQ(m->problem(), "");
        const BandMap map = BandMap::fromMap(p, *m, kWorkingRate);
        const ChannelLayout layout = *m->layout(p);
        EXPECT_EQ(map.analysis.low, AnalysisStage(p, kWorkingRate, &layout).bands().low);
        EXPECT_EQ(map.synthesis.high, SynthesisStage(p, kWorkingRate, &layout).bands().high);
        EXPECT_EQ(map.electrodes, (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 10}));
        ASSERT_EQ(map.place.size(), 8u);
        const std::vector<double> f = m->placeFrequencies();
        for (std::uint32_t k = 0; k < 8; ++k) {
            const double centre = std::sqrt(map.analysis.low[k] * map.analysis.high[k]);
            if (m == &flat) {
                EXPECT_NEAR(map.mismatchOctaves(k), 0.0, 1e-12);
            } else {
                EXPECT_EQ(map.place[k], f[static_cast<std::size_t>(map.electrodes[k] - 1)]);
                EXPECT_DOUBLE_EQ(map.mismatchOctaves(k), std::log2(map.place[k] / centre));
            }
        }
    }
    // The map "Paramètres" is the parameters' implant: no places of its own.
    const BandMap same = BandMap::fromMap(p, ImplantMap::fromParams(p), kWorkingRate);
    const BandMap plain = BandMap::fromParams(p, kWorkingRate);
    EXPECT_FALSE(same.hasMap());
    EXPECT_EQ(same.analysis.low, plain.analysis.low);
    EXPECT_EQ(plain.electrodes.front(), 1);
    EXPECT_EQ(plain.electrodes.size(), plain.analysis.count());
    // Mismatch colours: grey at 0, red above, blue below, saturating.
    const Rgb none = BandMap::mismatchColour(0.0), up = BandMap::mismatchColour(1.0),
              down = BandMap::mismatchColour(-3.0);
    EXPECT_EQ(none.r, none.b);
    EXPECT_GT(up.r, up.b);
    EXPECT_GT(down.b, down.r);
    EXPECT_EQ(BandMap::mismatchColour(5.0).r, up.r);
}

}  // namespace
}  // namespace phonara
