// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Gives wx the program's English catalog from inside the program (the bytes
// the i18n library holds), so the window speaks English wherever it was built
// or installed; every other catalog (wx's own) comes from the system's files.

#include <wx/translation.h>

namespace phonara {

class EmbeddedTranslationsLoader : public wxFileTranslationsLoader {
public:
    // The domain under which the program's texts are looked up.
    static constexpr const char* kDomain = "phonara";

    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& language) override;
    wxArrayString GetAvailableTranslations(const wxString& domain) const override;
};

}  // namespace phonara
