// SPDX-License-Identifier: GPL-3.0-or-later
#include "i18n/Language.h"
#include "i18n/Translate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace phonara {
namespace {

// Sets the locale variables of a case and puts the old ones back afterwards.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& values)
    {
        for (const char* name : {"PHONARA_LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* old = std::getenv(name)) saved_[name] = old;
            unsetenv(name);
        }
        for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
    }
    ~Environment()
    {
        for (const char* name : {"PHONARA_LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::map<std::string, std::string> saved_;
};

TEST(LanguageTest, CodesNameOnlyFrenchAndEnglish)
{
    const struct {
        const char* code;
        std::optional<Language> language;
    } cases[] = {
        {"fr", Language::French},          {"FR", Language::French},  {"fr_CA.UTF-8", Language::French},
        {"fr-BE", Language::French},       {"fr@euro", Language::French}, {"en", Language::English},
        {"en_GB.UTF-8", Language::English}, {"de_DE.UTF-8", std::nullopt}, {"french", std::nullopt},
        {"f", std::nullopt},               {"", std::nullopt},        {"C", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(languageFromCode(c.code), c.language) << c.code;
}

TEST(LanguageTest, ChoiceFollowsPhonaraLangThenSavedThenSystem)
{
    const struct {
        std::map<std::string, std::string> environment;
        std::optional<Language> saved;
        Language expected;
    } cases[] = {
        {{{"LANG", "fr_FR.UTF-8"}}, std::nullopt, Language::French},
        {{{"LANG", "de_DE.UTF-8"}}, std::nullopt, Language::English},
        {{}, std::nullopt, Language::English},  // no locale at all
        {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "fr_FR.UTF-8"}}, std::nullopt, Language::French},
        {{{"LANG", "fr_FR.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, std::nullopt, Language::English},
        // LANGUAGE's first entry outranks the locale, except under C, as in gettext.
        {{{"LANG", "en_US.UTF-8"}, {"LANGUAGE", "fr:en"}}, std::nullopt, Language::French},
        {{{"LANG", "C"}, {"LANGUAGE", "fr"}}, std::nullopt, Language::English},
        {{{"LANG", "fr_FR.UTF-8"}}, Language::English, Language::English},
        {{{"LANG", "en_US.UTF-8"}}, Language::French, Language::French},
        {{{"LANG", "fr_FR.UTF-8"}, {"PHONARA_LANG", "en"}}, Language::French, Language::English},
        {{{"LANG", "en_US.UTF-8"}, {"PHONARA_LANG", "fr"}}, Language::English, Language::French},
        // A PHONARA_LANG that names no language is ignored.
        {{{"LANG", "fr_FR.UTF-8"}, {"PHONARA_LANG", "de"}}, std::nullopt, Language::French},
    };
    for (const auto& c : cases) {
        const Environment environment(c.environment);
        std::string described;
        for (const auto& [name, value] : c.environment) described += name + "=" + value + " ";
        EXPECT_EQ(chosenLanguage(c.saved), c.expected) << described;
    }
}

TEST(LanguageTest, TranslatesWholeSentencesAndNumbersInTheLanguageInUse)
{
    setCurrentLanguage(Language::English);
    EXPECT_STREQ(translate("aucun fichier son à traiter"), "no sound file to process");
    EXPECT_EQ(formatText(translate("option inconnue : %s"), "--x"), "unknown option: --x");
    EXPECT_EQ(localNumber(1.25, 1), "1.2");
    // A text the catalog lacks stays French rather than disappearing.
    EXPECT_STREQ(translate("pas dans le catalogue"), "pas dans le catalogue");
    EXPECT_STREQ(translatePlural("%lu fichier", "%lu fichiers", 0), "%lu fichiers");

    setCurrentLanguage(Language::French);
    EXPECT_STREQ(translate("aucun fichier son à traiter"), "aucun fichier son à traiter");
    EXPECT_EQ(localNumber(1.25, 1), "1,2");
    EXPECT_STREQ(translatePlural("%lu fichier", "%lu fichiers", 0), "%lu fichier");
    EXPECT_STREQ(translatePlural("%lu fichier", "%lu fichiers", 2), "%lu fichiers");
}

}  // namespace
}  // namespace phonara
