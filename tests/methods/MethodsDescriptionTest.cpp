// SPDX-License-Identifier: GPL-3.0-or-later
#include "methods/MethodsDescription.h"

#include "dsp/CisProcessor.h"
#include "dsp/WorkingRate.h"
#include "implant/MapPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace phonara {
namespace {

using Language = MethodsDescription::Language;

struct Row {
    double analysisLow, analysisHigh, synthesisLow, synthesisHigh;
};

// The rows of the channel table: lines "| <channel number> | ...", the four
// band edges after the number, read with either decimal mark.
std::vector<Row> channelRows(const std::string& text) {
    std::vector<Row> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 3 || line.rfind("| ", 0) != 0 || !std::isdigit(static_cast<unsigned char>(line[2]))) continue;
        std::replace(line.begin(), line.end(), ',', '.');
        std::vector<std::string> cells;
        std::istringstream cellsIn(line.substr(1));
        std::string cell;
        while (std::getline(cellsIn, cell, '|')) cells.push_back(cell);
        if (cells.size() < 5) continue;
        rows.push_back({std::stod(cells[1]), std::stod(cells[2]), std::stod(cells[3]), std::stod(cells[4])});
    }
    return rows;
}

SimParams withSettings(std::initializer_list<std::pair<const char*, double>> settings) {
    SimParams params;
    for (const auto& [key, value] : settings) {
        auto ref = params.paramByKey(key);
        EXPECT_TRUE(ref.has_value()) << key;
        std::visit(
            [&](auto* p) {
                using T = std::remove_pointer_t<decltype(p)>;
                if constexpr (std::is_same_v<T, BoolParam>)
                    p->set(value != 0.0);
                else if constexpr (std::is_same_v<T, UIntParam>)
                    EXPECT_TRUE(p->set(static_cast<std::uint32_t>(value))) << key;
                else
                    EXPECT_TRUE(p->set(value)) << key;
            },
            *ref);
    }
    return params;
}

// Every band edge in both languages' channel tables is the engine's own, to
// the printed 0.1 Hz, channel for channel and with no row missing or extra.
void expectEnginesEdges(const SimParams& params, const ChannelLayout* layout, const std::string& label) {
    const CisProcessor engine(params, kWorkingRate, layout);
    const BandLayout& analysis = engine.analysis().bands();
    const BandLayout& synthesis = engine.synthesis().bands();
    const MethodsDescription description(params, layout, {});
    for (const Language language : {Language::English, Language::French}) {
        const std::vector<Row> rows = channelRows(description.text(language));
        ASSERT_EQ(rows.size(), analysis.count()) << label;
        for (std::uint32_t c = 0; c < analysis.count(); ++c) {
            SCOPED_TRACE(label + ", channel " + std::to_string(c + 1));
            EXPECT_NEAR(rows[c].analysisLow, analysis.low[c], 0.051);
            EXPECT_NEAR(rows[c].analysisHigh, analysis.high[c], 0.051);
            EXPECT_NEAR(rows[c].synthesisLow, synthesis.low[c], 0.051);
            EXPECT_NEAR(rows[c].synthesisHigh, synthesis.high[c], 0.051);
        }
    }
}

TEST(MethodsDescription, NamesEveryBandEdgeOfTheEngineForParameterSets) {
    struct Case {
        const char* label;
        SimParams params;
    };
    const std::vector<Case> cases = {
        {"defaults", SimParams()},
        {"one channel", withSettings({{"n_chan_ci", 1}, {"n_inserted_ch", 1}, {"n_on", 1}})},
        {"22 of 24 inserted, 8 on", withSettings({{"n_chan_ci", 24}, {"n_inserted_ch", 22}, {"n_on", 8}})},
        {"50 channels", withSettings({{"n_chan_ci", 50}, {"n_inserted_ch", 50}, {"fMin", 100}, {"fMax", 9000}})},
        {"EAS moves the lower edge", withSettings({{"eas", 1}, {"cutoff_freq", 750}})},
        {"frequency shift", withSettings({{"freq_shift", 1}, {"n_chan_ci", 16}, {"n_inserted_ch", 10}})},
        {"rectifier detection", withSettings({{"envelopeDetection", 1}, {"rate", 500}})},
    };
    for (const Case& c : cases) expectEnginesEdges(c.params, nullptr, c.label);
}

TEST(MethodsDescription, NamesEveryBandEdgeOfTheEngineForMaps) {
    int mapped = 0;
    for (const SimParams& params : {SimParams(), withSettings({{"eas", 1}, {"freq_shift", 1}})}) {
        for (const std::string& name : MapPresets::names()) {
            const std::optional<ImplantMap> map = MapPresets::find(name, params);
            ASSERT_TRUE(map) << name;
            const std::optional<ChannelLayout> layout = map->layout(params);
            if (!layout) continue;  // the parameters' own map
            expectEnginesEdges(params, &*layout, "map " + name);
            ++mapped;
        }
    }
    EXPECT_GT(mapped, 0) << "no preset gave a layout of its own";
}

TEST(MethodsDescription, ReportsTheSettingsThatChangeTheSound) {
    MethodsDescription::Context context;
    context.version = "9.8.7";
    context.build = "abc123";
    context.seed = 42;
    context.noise = "fresh";
    const SimParams params =
        withSettings({{"rate", 900}, {"n_chan_ci", 16}, {"n_inserted_ch", 16}, {"n_on", 6}, {"eas", 1},
                      {"cutoff_freq", 500}, {"envelopeDetection", 1}});
    const std::string en = MethodsDescription(params, nullptr, context).text(Language::English);
    const std::string fr = MethodsDescription(params, nullptr, context).text(Language::French);
    for (const char* needle : {"9.8.7", "abc123", "seed 42", "fresh", "900 pulses per second", "6-of-16",
                               "375.0 Hz" /* 900 / 2.4 */, "500.0 Hz", "0.9999", "350 Hz", "18 dB/octave"})
        EXPECT_NE(en.find(needle), std::string::npos) << needle;
    for (const char* needle : {"9.8.7", "graine 42", "900 impulsions par seconde", "6-de-16", "375,0 Hz", "0,9999",
                               "Tableau 2"})
        EXPECT_NE(fr.find(needle), std::string::npos) << needle;
    EXPECT_EQ(MethodsDescription::languageFromName("fr"), Language::French);
    EXPECT_FALSE(MethodsDescription::languageFromName("de"));
}

}  // namespace
}  // namespace phonara
