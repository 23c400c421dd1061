// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/EmbeddedTranslationsLoader.h"

#include "i18n/EnglishCatalog.h"

#include <wx/arrstr.h>

namespace phonara {

wxMsgCatalog* EmbeddedTranslationsLoader::LoadCatalog(const wxString& domain, const wxString& language)
{
    if (domain != kDomain) return wxFileTranslationsLoader::LoadCatalog(domain, language);
    if (!language.StartsWith("en")) return nullptr;  // French is the source: nothing to load
    const std::string_view bytes = englishCatalogBytes();
    return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateNonOwned(bytes.data(), bytes.size()), domain);
}

wxArrayString EmbeddedTranslationsLoader::GetAvailableTranslations(const wxString& domain) const
{
    if (domain != kDomain) return wxFileTranslationsLoader::GetAvailableTranslations(domain);
    wxArrayString languages;
    languages.Add("en");
    return languages;
}

}  // namespace phonara
