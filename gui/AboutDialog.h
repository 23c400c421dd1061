// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The modal "A propos..." box: product name, version, credits, the licence,
// the libraries' notices and two pictures. It has no behaviour of its own: the OK button and the caption's
// close box end its modal loop through the toolkit's standard handling.

#include <wx/dialog.h>

class wxButton;
class wxStaticBitmap;
class wxStaticLine;
class wxStaticText;

namespace phonara {

class AboutDialog : public wxDialog {
public:
    // Always created with wxDEFAULT_DIALOG_STYLE; `style` is accepted for the
    // usual dialog signature but not passed on. The title and size are set by
    // the dialog itself.
    AboutDialog(wxWindow* parent, wxWindowID id, const wxString& title,
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxDEFAULT_DIALOG_STYLE);
    ~AboutDialog() override;

private:
    void applyStyle();
    void arrangeControls();

    wxStaticText* productLabel;
    wxStaticText* creditsLabel;
    wxStaticText* makerLabel;
    wxStaticText* placeDateLabel;
    wxStaticText* noticesLabel;  // the licences of the libraries linked
    wxStaticBitmap* upperPicture;
    wxStaticBitmap* lowerPicture;
    wxStaticLine* separator;
    wxButton* okButton;
};

}  // namespace phonara
