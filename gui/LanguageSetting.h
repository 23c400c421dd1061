// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's language: the "Langue" choice kept in the user's settings
// (wxConfig, key /Langue: "fr" or "en"), and putting a language to work at
// start: the program's catalog, the toolkit's own texts (wx's catalog and
// GTK's, which reads LANGUAGE) and the help file of that language.
//
// A choice made in the menu is saved and applies from the next start: the
// texts already on screen stay as they are.

#include "i18n/Language.h"

#include <wx/intl.h>

#include <memory>
#include <optional>

namespace phonara {

class LanguageSetting {
public:
    // The saved choice, if the user made one.
    static std::optional<Language> saved();
    static void save(Language language);

    // Makes `language` the process's language for the window and the toolkit.
    // The returned locale must live as long as the program's windows.
    static std::unique_ptr<wxLocale> apply(Language language);

    // The help file of the language in use, in the working directory:
    // phonar.chm (French) or phonar-en.chm (English).
    static const char* helpFile();
};

}  // namespace phonara
