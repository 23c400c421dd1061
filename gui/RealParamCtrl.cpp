// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/RealParamCtrl.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

#include <wx/msgdlg.h>

#include "gui/ParamDialog.h"
#include "params/SimParams.h"

namespace phonara {

wxBEGIN_EVENT_TABLE(RealParamCtrl, wxTextCtrl)
    EVT_CHAR(RealParamCtrl::OnChar)
    EVT_KILL_FOCUS(RealParamCtrl::OnKillFocus)
wxEND_EVENT_TABLE()

wxString formatReal(double value, int decimals) {
    // Enough for any double in fixed notation with a few decimals.
    std::array<char, 400> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                                      decimals);
    if (result.ec != std::errc()) return wxString();
    return wxString::FromAscii(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
}

bool parseRealEntry(const wxString& text, double& value) {
    // The decimal point is '.' whatever LC_NUMERIC says.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // A decimal comma (pasted, or typed before the field took it) is the point.
    std::string utf8 = text.utf8_string();
    std::replace(utf8.begin(), utf8.end(), ',', '.');
    if (utf8.empty() || !cLocale) return false;
    const char* begin = utf8.c_str();
    char* end = nullptr;
    const double converted = strtod_l(begin, &end, cLocale);
    if (end == begin || end != begin + utf8.size()) return false;
    value = converted;
    return true;
}

RealParamCtrl::RealParamCtrl(ParamDialog* dialog, wxWindowID id, RealParam& param)
    : wxTextCtrl(dialog, id, wxString(), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator),
      param_(&param),
      dialog_(dialog) {}

bool RealParamCtrl::applyEntry() {
    if (!IsModified()) return true;
    double value = 0.0;
    if (!parseRealEntry(GetValue(), value)) {
        dialog_->ringBell();
        refusedText_ = GetValue();
        SetFocus();
        return false;
    }
    if (param_->set(value)) {
        dialog_->refreshControls();  // rewrites this text too, clearing its modified state
        return true;
    }
    const wxString message = wxString::Format(_(L"Cette valeur doit être entre %s et %s"),
                                              formatReal(param_->min(), 4), formatReal(param_->max(), 4));
    wxMessageBox(message, _(L"Erreur"), wxOK | wxICON_EXCLAMATION, nullptr);
    refusedText_ = GetValue();
    SetFocus();
    return false;
}

void RealParamCtrl::OnChar(wxKeyEvent& event) { dialog_->filterFieldKey(event); }

void RealParamCtrl::OnKillFocus(wxFocusEvent& event) {
    event.Skip();  // the native control needs the focus-out too
    dialog_->fieldLostFocus([this] { return applyEntry(); });
}

}  // namespace phonara
