// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/UIntParamCtrl.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

#include <wx/msgdlg.h>

#include "gui/ParamDialog.h"
#include "params/SimParams.h"

namespace phonara {

wxBEGIN_EVENT_TABLE(UIntParamCtrl, wxTextCtrl)
    EVT_CHAR(UIntParamCtrl::OnChar)
    EVT_KILL_FOCUS(UIntParamCtrl::OnKillFocus)
wxEND_EVENT_TABLE()

UIntEntry parseUIntEntry(const wxString& text, std::uint32_t& value) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string utf8 = text.utf8_string();
    if (utf8.empty() || !cLocale) return UIntEntry::Unreadable;
    const char* begin = utf8.c_str();
    char* end = nullptr;
    errno = 0;
    const unsigned long long converted = strtoull_l(begin, &end, 10, cLocale);
    const bool overflow = errno == ERANGE;
    if (end == begin || end != begin + utf8.size()) return UIntEntry::Unreadable;
    // strtoull negates a minus-signed number modulo 2^64, so "-4294967284"
    // would come back as 12: any negative number is out of range instead.
    const auto sign = utf8.find_first_not_of(" \t\n\v\f\r");
    const bool negative = sign != std::string::npos && utf8[sign] == '-';
    if (overflow || (negative && converted != 0) || converted > std::numeric_limits<std::uint32_t>::max())
        return UIntEntry::OutOfRange;
    value = static_cast<std::uint32_t>(converted);
    return UIntEntry::Value;
}

UIntParamCtrl::UIntParamCtrl(ParamDialog* dialog, wxWindowID id, UIntParam& param)
    : wxTextCtrl(dialog, id, wxString(), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator),
      param_(&param),
      dialog_(dialog) {}

bool UIntParamCtrl::applyEntry() {
    if (!IsModified()) return true;
    std::uint32_t value = 0;
    const UIntEntry entry = parseUIntEntry(GetValue(), value);
    if (entry == UIntEntry::Unreadable) {
        dialog_->ringBell();
        refusedText_ = GetValue();
        SetFocus();
        return false;
    }
    if (entry == UIntEntry::Value && param_->set(value)) {
        dialog_->refreshControls();  // rewrites this text too, clearing its modified state
        return true;
    }
    const wxString message = wxString::Format(_(L"Cette valeur doit être entre %s et %s"),
                                              std::to_string(param_->min()), std::to_string(param_->max()));
    wxMessageBox(message, _(L"Erreur"), wxOK | wxICON_EXCLAMATION, nullptr);
    refusedText_ = GetValue();
    SetFocus();
    return false;
}

void UIntParamCtrl::OnChar(wxKeyEvent& event) { dialog_->filterFieldKey(event); }

void UIntParamCtrl::OnKillFocus(wxFocusEvent& event) {
    event.Skip();  // the native control needs the focus-out too
    dialog_->fieldLostFocus([this] { return applyEntry(); });
}

}  // namespace phonara
