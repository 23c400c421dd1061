// SPDX-License-Identifier: GPL-3.0-or-later
#include "methods/EarsDescription.h"

#include "binaural/BinauralSimulator.h"
#include "dsp/CisProcessor.h"
#include "dsp/WorkingRate.h"
#include "hearing/HearingLossSimulator.h"
#include "hearing/NalRPrescription.h"
#include "implant/MapPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace phonara {
namespace {

using Language = MethodsDescription::Language;

// The text from the line starting with `heading` to the next line starting
// with the same number of '#' or fewer (or the end).
std::string section(const std::string& text, const std::string& heading) {
    const std::size_t start = text.find("\n" + heading);
    if (start == std::string::npos) return {};
    const std::size_t level = heading.find_first_not_of('#');
    std::size_t end = start + 1;
    while ((end = text.find("\n#", end + 1)) != std::string::npos)
        if (text.find_first_not_of('#', end + 1) - (end + 1) <= level) break;
    return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

// The analysis band edges of the channel rows ("| 1 | low | high | ...") of `text`.
std::vector<std::pair<double, double>> analysisEdges(const std::string& text) {
    std::vector<std::pair<double, double>> edges;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line.rfind("| ", 0) != 0 || !std::isdigit(static_cast<unsigned char>(line[2]))) continue;
        std::replace(line.begin(), line.end(), ',', '.');
        double channel = 0, low = 0, high = 0;
        if (std::sscanf(line.c_str(), "| %lf | %lf | %lf |", &channel, &low, &high) == 3) edges.emplace_back(low, high);
    }
    return edges;
}

std::string fixed(double value, int decimals, Language language) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    if (language == Language::French) std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

EarsSetup setupOf(const Ears& ears) { return EarsSetup::of(ears); }

TEST(EarsDescription, EachImplantedEarNamesItsOwnMapsBands) {
    // Two implants with different maps: each ear's channel table is the engine's for its own map.
    const SimParams params;
    const std::vector<std::string> names = MapPresets::names();
    std::vector<ImplantMap> maps;
    for (const std::string& name : names)
        if (std::optional<ImplantMap> map = MapPresets::find(name, params); map && map->layout(params))
            maps.push_back(*map);
    ASSERT_GE(maps.size(), 2u);
    EarsSetup setup = setupOf(Ears::preset(EarsPreset::Bilateral));
    setup.leftMap = maps[0];
    setup.rightMap = maps[1];
    for (const Language language : {Language::English, Language::French}) {
        const std::string text = EarsDescription(params, setup, {}).text(language);
        const bool fr = language == Language::French;
        const std::string sides[] = {fr ? "## Oreille gauche" : "## Left ear", fr ? "## Oreille droite" : "## Right ear"};
        for (int ear = 0; ear < 2; ++ear) {
            SCOPED_TRACE(sides[ear]);
            const std::string part = section(text, sides[ear]);
            ASSERT_FALSE(part.empty()) << text;
            EXPECT_NE(part.find(maps[ear].name), std::string::npos);
            const std::optional<ChannelLayout> layout = maps[ear].layout(params);
            const CisProcessor engine(params, kWorkingRate, &*layout);
            const BandLayout& bands = engine.analysis().bands();
            const auto edges = analysisEdges(part);
            ASSERT_EQ(edges.size(), bands.count());
            for (std::uint32_t c = 0; c < bands.count(); ++c) {
                EXPECT_NEAR(edges[c].first, bands.low[c], 0.051) << c;
                EXPECT_NEAR(edges[c].second, bands.high[c], 0.051) << c;
            }
        }
        // The tables are numbered on: the ears, then each ear's two.
        EXPECT_NE(text.find(fr ? "### Tableau 5. Canaux" : "### Table 5. Channels"), std::string::npos);
        // The right implant's noise follows the left one's seed.
        EXPECT_NE(text.find(fr ? "| Graine du bruit de l'implant | 1 | 2 |" : "| Implant noise seed | 1 | 2 |"),
                  std::string::npos);
    }
    // Two implants of the same settings are described once; different ones each.
    const std::string alike = EarsDescription(params, setup, {}).text(Language::English);
    EXPECT_NE(alike.find("In both ears, the implant's sound (without front-end compression)"), std::string::npos);
    EXPECT_EQ(alike.find("In the right ear"), std::string::npos);
    setup.ears.right.agc = true;
    const std::string apart = EarsDescription(params, setup, {}).text(Language::English);
    EXPECT_NE(apart.find("In the left ear, the implant's sound (without"), std::string::npos);
    EXPECT_NE(apart.find("In the right ear, the implant's sound first went through a front-end"), std::string::npos);
}

TEST(EarsDescription, GivesEachModelsConstantsAndSource) {
    Ears ears = Ears::preset(EarsPreset::Bimodal);
    ears.presentationLevelDbSpl = 72.5;
    ears.left.agc = true;
    ears.left.steepness = 300.0;
    ears.left.inputBaseDbSpl = 30.0;
    const Audiogram& audiogram = ears.right.audiogram;
    for (const Language L : {Language::English, Language::French}) {
        const std::string text = EarsDescription(SimParams(), setupOf(ears), {}).text(L);
        const std::string needles[] = {
            fixed(72.5, 1, L) + " dB SPL",
            fixed(300.0, 1, L),  // the loudness growth's steepness
            fixed(30.0, 1, L),   // its base level
            "Nogueira",
            "Khing",
            fixed(75.0, 1, L),  // the AGC's release
            "NAL-R",
            "Byrne",
            fixed(NalRPrescription(audiogram).insertionGainsDb()[3], 1, L),
            "Baer",
            fixed(filterBroadening(audiogram.thresholdDbHl(500)), 2, L),
            "Moore",
            fixed(recruitmentExponent(audiogram.thresholdDbHl(2000), 2000), 2, L),
            std::to_string(HearingLossSimulator(audiogram, kWorkingRate).frameLength()),
            fixed(BinauralSimulator::kOutputUnitRmsDbSpl, 0, L) + " dB SPL",
        };
        for (const std::string& needle : needles) EXPECT_NE(text.find(needle), std::string::npos) << needle;
        // The implanted ear works at real levels, not at a fixed peak.
        const std::string implant = section(text, L == Language::French ? "## Oreille gauche" : "## Left ear");
        EXPECT_EQ(implant.find(fixed(0.9999, 4, L)), std::string::npos) << implant;
    }
}

TEST(EarsDescription, SaysWhereTheElectrodesLevelsComeFrom) {
    const SimParams params;
    std::optional<ImplantMap> map;
    for (const std::string& name : MapPresets::names())
        if ((map = MapPresets::find(name, params)) && map->layout(params)) break;
    ASSERT_TRUE(map && map->layout(params));
    Ears ears = Ears::preset(EarsPreset::SingleSidedDeafness);
    EarsSetup setup = setupOf(ears);
    setup.leftMap = *map;
    EXPECT_NE(EarsDescription(params, setup, {}).text(Language::English).find("the defaults, T -40 dB"),
              std::string::npos);
    setup.leftMap->comfortLevelsDb.assign(setup.leftMap->contacts, -3.0);
    const std::string text = EarsDescription(params, setup, {}).text(Language::English);
    EXPECT_NE(text.find("« " + map->name + " » (comfort_levels_db), the other at its default"), std::string::npos)
        << text;
}

TEST(EarsDescription, OneImplantWithoutRealLevelsIsDescribedAsToday) {
    MethodsDescription::Context context;
    context.seed = 7;
    const std::string text = EarsDescription(SimParams(), setupOf(Ears()), context).text(Language::English);
    EXPECT_NE(text.find("was not used"), std::string::npos);
    EXPECT_NE(text.find("the « unilateral » case"), std::string::npos);
    const std::string implant = section(text, "## Left ear");
    EXPECT_NE(implant.find("scaled to a peak of 0.9999"), std::string::npos) << implant;
    EXPECT_NE(implant.find("seed 7"), std::string::npos);
    EXPECT_EQ(text.find("## Right ear"), std::string::npos);
    EXPECT_EQ(text.find("Nogueira"), std::string::npos);
}

}  // namespace
}  // namespace phonara
