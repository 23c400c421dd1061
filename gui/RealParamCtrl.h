// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The value field of one real-valued parameter in the parameter dialog.
//
// Keys are filtered as they are typed (see ParamDialog::filterFieldKey: a
// comma becomes the decimal point; a refused key rings the bell and shows). When the field loses the focus after the user
// changed its text, the whole text is converted with the C conventions
// (whatever the process locale) and offered to the parameter's `set`: an
// accepted value makes the dialog redisplay every control; a refused one
// shows the allowed range of that moment; an unreadable text rings the bell.
// In both failure cases the focus comes back here. Moving the focus to the
// dialog's "&Annuler" button applies nothing.

#include <wx/textctrl.h>

namespace phonara {

class ParamDialog;
class RealParam;

class RealParamCtrl : public wxTextCtrl {
public:
    // A child of `dialog` with the given id and an empty text; the parameter
    // and the dialog are not owned.
    RealParamCtrl(ParamDialog* dialog, wxWindowID id, RealParam& param);

    // Applies the text if the user changed it since the program last wrote
    // it. Returns false when the text was refused (bell or range message);
    // true when it was accepted or there was nothing to apply.
    bool applyEntry();
    // True while the text is the user's entry that applyEntry last refused.
    bool holdsRefusedEntry() const { return IsModified() && GetValue() == refusedText_; }

private:
    void OnChar(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    RealParam* param_;
    ParamDialog* dialog_;
    wxString refusedText_;

    wxDECLARE_EVENT_TABLE();
};

// `value` with `decimals` digits after a '.', as printf's "%.*f" does in the
// "C" locale, whatever the process locale.
wxString formatReal(double value, int decimals);

// Converts the whole of `text` as the C library's strtod does in the "C"
// locale, a ',' read as the decimal point; false when the text is empty or
// the number does not reach its end.
bool parseRealEntry(const wxString& text, double& value);

}  // namespace phonara
