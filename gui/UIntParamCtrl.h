// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The value field of one unsigned parameter in the parameter dialog.
//
// Same behaviour as RealParamCtrl (key filter, apply on focus loss, bell,
// range message, the "&Annuler" exception), with base-10 whole numbers.

#include <cstdint>

#include <wx/textctrl.h>

namespace phonara {

class ParamDialog;
class UIntParam;

class UIntParamCtrl : public wxTextCtrl {
public:
    UIntParamCtrl(ParamDialog* dialog, wxWindowID id, UIntParam& param);

    // See RealParamCtrl::applyEntry.
    bool applyEntry();
    // True while the text is the user's entry that applyEntry last refused.
    bool holdsRefusedEntry() const { return IsModified() && GetValue() == refusedText_; }

private:
    void OnChar(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    UIntParam* param_;
    ParamDialog* dialog_;
    wxString refusedText_;

    wxDECLARE_EVENT_TABLE();
};

// How a field's text reads as an unsigned 32-bit parameter value.
enum class UIntEntry {
    Value,       // `value` holds the number
    Unreadable,  // empty, or not a base-10 whole number up to its end
    OutOfRange,  // a whole number, but negative or beyond 32 bits
};

UIntEntry parseUIntEntry(const wxString& text, std::uint32_t& value);

}  // namespace phonara
