// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter settings by key: the setters' rules, the refusals' wording, and
// the exact round trip of a whole set through its settings.

#include "batch/ParamSetting.h"
#include "params/ParamFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phonara {
namespace {

TEST(ParamSetting, AppliesThroughTheSettersWithTheirRules) {
    SimParams params;
    std::string error;
    ASSERT_TRUE(applyParamSetting(params, "n_chan_ci", "8", error)) << error;
    EXPECT_EQ(params.n_inserted_ch.get(), 8u);
    EXPECT_EQ(params.n_on.get(), 8u);
    ASSERT_TRUE(applyParamSetting(params, "eas", "1", error));
    EXPECT_TRUE(params.eas.get());
    ASSERT_TRUE(applyParamSetting(params, "synchronization", "0.5", error));
    EXPECT_EQ(params.synchronization.get(), 0.5);
}

TEST(ParamSetting, RefusalNamesTheKeyAndTheRangeAtThatMoment) {
    struct Case {
        const char* key;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"fMax", "400", "fMax=400 : valeur refusée, fMax doit être entre 500 et 10000"},
        {"n_on", "13", "n_on=13 : valeur refusée, n_on doit être entre 1 et 12"},
        {"eas", "2", "eas=2 : valeur refusée, eas doit être entre 0 et 1"},
        {"rate", "abc", "rate=abc : « abc » n'est pas un nombre"},
        {"n_chan_ci", "-3", "n_chan_ci=-3 : « -3 » n'est pas un entier positif"},
        {"Rate", "1", "clé inconnue : Rate"},
    };
    for (const Case& c : cases) {
        SimParams params;
        std::string error;
        EXPECT_FALSE(applyParamSetting(params, c.key, c.value, error));
        EXPECT_EQ(error, c.expected);
    }
    SimParams params;
    std::string error;
    params.fMin.set(3000);
    EXPECT_FALSE(applyParamSetting(params, "fMax", "2000", error));
    EXPECT_EQ(error, "fMax=2000 : valeur refusée, fMax doit être entre 3000 et 10000");
}

TEST(ParamSetting, ShortfallIsSaidOnlyWhenTheKeysGivenAskForMoreThanIsSimulated) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> settings;
        const char* warning;  // "" for none
    };
    const Case cases[] = {
        {{{"n_chan_ci", "16"}}, "16 canaux demandés : 12 simulés (n_inserted_ch = 12), 12 stimulés par trame "
                                "(n_on = 12) ; --channels 16 règle les trois ensemble"},
        {{{"n_chan_ci", "16"}, {"n_inserted_ch", "16"}}, "16 canaux demandés : 16 simulés (n_inserted_ch = 16), "
                                                          "12 stimulés par trame (n_on = 12) ; --channels 16 "
                                                          "règle les trois ensemble"},
        {{{"n_chan_ci", "16"}, {"n_inserted_ch", "16"}, {"n_on", "16"}}, ""},
        {{{"n_chan_ci", "16"}, {"n_inserted_ch", "10"}, {"n_on", "4"}}, ""},  // chosen, not left
        {{{"n_chan_ci", "8"}}, ""},                                            // lowering takes the others
        {{{"rate", "900"}}, ""},
    };
    for (const Case& c : cases) {
        SimParams params;
        std::string error;
        std::vector<std::string> given;
        for (const auto& [key, value] : c.settings) {
            ASSERT_TRUE(applyParamSetting(params, key, value, error)) << error;
            given.push_back(key);
        }
        EXPECT_EQ(channelShortfall(params, given, "--channels "), c.warning);
    }
}

// A set sent to another process as settings comes back exactly, also when
// its fMax lies below the bound EAS gives it or below fMin.
TEST(ParamRebuilding, GivesBackEverySetExactly) {
    std::vector<SimParams> sets(5);
    sets[1].n_chan_ci.set(20);
    sets[1].n_inserted_ch.set(15);
    sets[1].n_on.set(4);
    sets[1].rate.set(1234.5678901);
    sets[1].interact_decay.set(0.0001);
    sets[2].fMax.set(900);
    sets[2].cutoff_freq.set(1500);  // raises fMax to 1500
    sets[2].fMax.set(1000);         // EAS off: only fMin bounds it
    sets[2].eas.set(true);          // now below cutoff_freq
    sets[3].eas.set(true);
    sets[3].cutoff_freq.set(500);
    sets[3].fMax.set(600);
    sets[3].fMin.set(700);  // raises fMax... to 700 only if allowed
    sets[3].fMax.set(550);  // below fMin, above cutoff_freq
    sets[4].synchronization.set(0.1);
    sets[4].freq_shift.set(true);
    sets[4].envelopeDetection.set(1);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        SimParams rebuilt;
        for (const auto& [key, value] : rebuildingSettings(sets[i])) {
            std::string error;
            EXPECT_TRUE(applyParamNumber(rebuilt, key, value, error)) << i << " " << key << ": " << error;
        }
        for (const char* key : kParamKeys)
            EXPECT_EQ(exactParamText(rebuilt, key), exactParamText(sets[i], key)) << i << " " << key;
    }
    EXPECT_EQ(exactParamText(sets[1], "rate"), "1234.5678901");
    EXPECT_LT(sets[2].fMax.get(), sets[2].cutoff_freq.get());
    EXPECT_LT(sets[3].fMax.get(), sets[3].fMin.get());
}

}  // namespace
}  // namespace phonara
