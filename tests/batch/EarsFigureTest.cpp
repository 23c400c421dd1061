// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/BatchSimulator.h"
#include "dsp/BlockProcessor.h"
#include "dsp/WorkingRate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace phonara {
namespace {

Signal chirp(double seconds) {
    Signal s(static_cast<std::uint32_t>(seconds * kWorkingRate), kWorkingRate);
    for (std::uint32_t i = 0; i < s.length(); ++i) {
        const double t = static_cast<double>(i) / kWorkingRate;
        s[i] = 0.5 * std::sin(2.0 * std::numbers::pi * (300.0 + 3000.0 * t) * t);
    }
    return s;
}

// A bilateral figure draws each ear's own electrodogram (the pattern the
// one-ear engine keeps for that ear's map); a bimodal figure's acoustic ear
// keeps an empty one and no band map.
TEST(EarsFigure, EachImplantedEarDrawsItsOwnElectrodogram) {
    const SimParams params;
    ImplantMap deep = ImplantMap::fromParams(params), shallow = deep;
    deep.fromParameters = shallow.fromParameters = false;
    deep.placeMap = shallow.placeMap = ImplantMap::PlaceMap::Greenwood;
    deep.insertion = shallow.insertion = ImplantMap::Insertion::Depth;
    deep.insertionValue = 26.0;
    shallow.insertionValue = 18.0;
    shallow.off = {3, 4};  // its table spread over fewer electrodes
    const Signal sound = chirp(0.3);

    EarsSetup bilateral = EarsSetup::of(Ears::preset(EarsPreset::Bilateral));
    bilateral.leftMap = deep;
    bilateral.rightMap = shallow;
    BinauralSimulator::Patterns patterns;
    const auto [left, right] = BatchSimulator::simulateEars(sound, sound, params, bilateral, 4, &patterns);
    const auto views = BatchSimulator::earsFigureViews("voix_cis0.wav", "voix.wav", params, bilateral, left, right,
                                                       nullptr, nullptr, std::move(patterns));
    for (const auto& [view, map] : {std::pair{&views[0], &deep}, std::pair{&views[1], &shallow}}) {
        ASSERT_TRUE(view->electrodogram && view->electrodogram->pattern());
        const StimulationPattern& drawn = *view->electrodogram->pattern();
        EXPECT_GT(drawn.entryCount(), 0u) << view->name;
        const std::optional<ChannelLayout> layout = map->layout(params);
        NoiseGenerator noise(1);
        StimulationPattern alone;
        BlockProcessor(params, kWorkingRate, &*layout).process(sound, noise, {}, &alone);
        EXPECT_EQ(drawn.frameStart, alone.frameStart) << view->name;
        EXPECT_EQ(drawn.channel, alone.channel) << view->name;
        EXPECT_EQ(drawn.value, alone.value) << view->name;
        EXPECT_TRUE(view->bands) << view->name;
    }
    // Each ear shows its own: the right one has fewer electrodes.
    EXPECT_NE(views[0].electrodogram->pattern()->channelCount, views[1].electrodogram->pattern()->channelCount);

    const EarsSetup bimodal = EarsSetup::of(Ears::preset(EarsPreset::Bimodal));
    BinauralSimulator::Patterns bimodalPatterns;
    const auto [l, r] = BatchSimulator::simulateEars(sound, sound, params, bimodal, 4, &bimodalPatterns);
    const auto shown = BatchSimulator::earsFigureViews("voix_cis0.wav", "voix.wav", params, bimodal, l, r, nullptr,
                                                       nullptr, std::move(bimodalPatterns));
    EXPECT_GT(shown[0].electrodogram->pattern()->entryCount(), 0u);
    EXPECT_EQ(shown[1].electrodogram->pattern()->entryCount(), 0u);
    EXPECT_FALSE(shown[1].bands);
}

}  // namespace
}  // namespace phonara
