// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/AboutDialog.h"

#include "gui/Pictures.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

namespace phonara {

namespace {

const wchar_t* const kCredits =
    wxTRANSLATE(L"version 2.0\n"
    "\n"
    "\n"
    "Conception et programmation :\n"
    "   L'équipe Phonara\n"
    "   Les contributeurs du projet");
const wchar_t* const kMaker = wxTRANSLATE(L"Projet Phonara, logiciel libre (France)");
const wchar_t* const kPlaceDate =
    wxTRANSLATE(L"Paris, décembre 2026\n"
    "Licence : GNU GPL version 3 ou ultérieure\n"
    "(GPL-3.0-or-later, voir le fichier LICENSE).");
// FFTW, linked for the pictures, is under the GPL: the program as built is
// too. The others' licences allow that; their notices go with the program.
const wchar_t* const kNotices =
    wxTRANSLATE(L"Bibliothèques utilisées : wxWidgets (licence wxWindows), FFTW 3 (GPL 2 ou\n"
    "ultérieure), cairo (LGPL 2.1), libsndfile (LGPL 2.1 ou ultérieure),\n"
    "PortAudio (MIT), libsamplerate (BSD 2 clauses), libmspack (LGPL 2.1),\n"
    "libmd (BSD 3 clauses), GTK (LGPL 2.1 ou ultérieure).");

wxFont courierNew(int points, wxFontWeight weight)
{
    return wxFont(points, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, weight, false, L"Courier New",
                  wxFONTENCODING_DEFAULT);
}

}  // namespace

AboutDialog::AboutDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                         const wxSize& size, long /*style*/)
    : wxDialog(parent, id, title, pos, size, wxDEFAULT_DIALOG_STYLE)
{
    productLabel = new wxStaticText(this, wxID_ANY, L"Phonara", wxDefaultPosition, wxDefaultSize, 0);
    creditsLabel = new wxStaticText(this, wxID_ANY, wxGetTranslation(kCredits), wxDefaultPosition, wxDefaultSize, 0);
    makerLabel = new wxStaticText(this, wxID_ANY, wxGetTranslation(kMaker), wxDefaultPosition, wxDefaultSize, 0);
    placeDateLabel = new wxStaticText(this, wxID_ANY, wxGetTranslation(kPlaceDate), wxDefaultPosition, wxDefaultSize, 0);
    noticesLabel = new wxStaticText(this, wxID_ANY, wxGetTranslation(kNotices), wxDefaultPosition, wxDefaultSize, 0);
    upperPicture = new wxStaticBitmap(this, wxID_ANY, wxBitmap(pictures::aboutUpper), wxDefaultPosition,
                                      wxDefaultSize, 0);
    lowerPicture = new wxStaticBitmap(this, wxID_ANY, wxBitmap(pictures::aboutLower), wxDefaultPosition,
                                      wxDefaultSize, 0);
    separator = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    okButton = new wxButton(this, wxID_OK, L"&OK", wxDefaultPosition, wxDefaultSize, 0);
    applyStyle();
    arrangeControls();
}

AboutDialog::~AboutDialog() = default;

void AboutDialog::applyStyle()
{
    SetTitle(_(L"A propos..."));
    SetSize(505, 303);
    productLabel->SetFont(courierNew(12, wxFONTWEIGHT_BOLD));
    makerLabel->SetFont(courierNew(12, wxFONTWEIGHT_BOLD));
    creditsLabel->SetFont(courierNew(10, wxFONTWEIGHT_NORMAL));
    placeDateLabel->SetFont(courierNew(10, wxFONTWEIGHT_NORMAL));
    okButton->SetDefault();
}

void AboutDialog::arrangeControls()
{
    // Each label sits close to the one it belongs with: the product name with
    // the credits, the institution with the place and date.
    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(productLabel, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    texts->Add(creditsLabel, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    texts->Add(makerLabel, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    texts->Add(placeDateLabel, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* pictures = new wxBoxSizer(wxVERTICAL);
    pictures->Add(upperPicture, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
    pictures->Add(lowerPicture, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(texts, 1, wxEXPAND, 0);
    row->Add(pictures, 1, wxALIGN_CENTER_VERTICAL, 0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 1, wxEXPAND, 0);
    top->Add(noticesLabel, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    top->Add(separator, 0, wxEXPAND, 0);
    top->Add(okButton, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

    SetAutoLayout(true);
    SetSizer(top);
    // At least the box's usual size, larger when the texts need it.
    wxSize size = GetSize();
    size.IncTo(top->GetMinSize() + (GetSize() - GetClientSize()));
    SetSize(size);
    Layout();
}

}  // namespace phonara
