// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/LanguageSetting.h"

#include "gui/EmbeddedTranslationsLoader.h"

#include <wx/config.h>
#include <wx/log.h>
#include <wx/translation.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace phonara {

namespace {
const wxString kKey = "/Langue";
}

std::optional<Language> LanguageSetting::saved()
{
    wxString code;
    if (!wxConfigBase::Get()->Read(kKey, &code)) return std::nullopt;
    return languageFromCode(code.utf8_string());
}

void LanguageSetting::save(Language language)
{
    wxConfigBase* config = wxConfigBase::Get();
    config->Write(kKey, wxString(languageCode(language)));
    config->Flush();
}

std::unique_ptr<wxLocale> LanguageSetting::apply(Language language)
{
    setCurrentLanguage(language);
    // GTK's own texts (stock buttons, file choosers) come from gettext, where
    // LANGUAGE outranks the locale.
    setenv("LANGUAGE", languageCode(language), 1);
    const wxLanguage wxLanguageId = language == Language::French ? wxLANGUAGE_FRENCH : wxLANGUAGE_ENGLISH_US;
    auto locale = std::make_unique<wxLocale>();
    {
        wxLogNull quiet;  // a locale the system lacks leaves the toolkit's English texts, not an error box
        locale->Init(wxLanguageId, wxLOCALE_LOAD_DEFAULT);
    }
    // Texts stay UTF-8 whatever locale the system had for that language.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    if (!ctype || (!std::strstr(ctype, "UTF-8") && !std::strstr(ctype, "utf8"))) std::setlocale(LC_CTYPE, "C.UTF-8");
    // Numbers keep their decimal point everywhere: parameter files, the
    // summary lines, the dialog's fields and every C conversion.
    std::setlocale(LC_NUMERIC, "C");

    wxTranslations* translations = wxTranslations::Get();
    if (!translations) {
        translations = new wxTranslations;  // owned by wx from here
        wxTranslations::Set(translations);
    }
    translations->SetLanguage(wxLanguageId);
    translations->SetLoader(new EmbeddedTranslationsLoader);  // owned by the translations
    {
        wxLogNull quiet;
        translations->AddStdCatalog();
        // The source texts are French: wx loads the catalog only for another language.
        translations->AddCatalog(EmbeddedTranslationsLoader::kDomain, wxLANGUAGE_FRENCH);
    }
    return locale;
}

const char* LanguageSetting::helpFile()
{
    return currentLanguage() == Language::French ? "phonar.chm" : "phonar-en.chm";
}

}  // namespace phonara
