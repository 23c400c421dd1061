// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language the programs speak: French or English. French texts are the
// source texts; English comes from the catalog po/en.po.
//
// The choice, strongest first: PHONARA_LANG (fr or en, for scripts and tests),
// the window's own "Langue" setting (kept by the window, passed in here), the
// system's language (French when it is French, English otherwise).

#include <optional>
#include <string_view>

namespace phonara {

enum class Language { French, English };

// "fr" or "en" (case ignored, a region or encoding after it too: "fr_CA.UTF-8");
// nothing for anything else.
std::optional<Language> languageFromCode(std::string_view code);

// The two-letter code: "fr" or "en".
const char* languageCode(Language language);

// French when the system's language (LANGUAGE's first entry, else LC_ALL,
// LC_MESSAGES, LANG, as gettext reads them) is French; English otherwise.
Language systemLanguage();

// PHONARA_LANG when it names a language, else `saved` when there is one,
// else the system's language.
Language chosenLanguage(std::optional<Language> saved = std::nullopt);

// The language in use for the process: French until set. Set once at start,
// before any thread that translates; reading it is safe from any thread.
Language currentLanguage();
void setCurrentLanguage(Language language);

}  // namespace phonara
