// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/DescribeDialog.h"

#include "batch/BatchSimulator.h"
#include "batch/BuildInfo.h"
#include "files/ReplacingFile.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace phonara {

namespace {

enum { ID_LANGUAGE = 100, ID_COPY, ID_SAVE_TEXT };

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

}  // namespace

DescribeDialog::DescribeDialog(wxWindow* parent, const SimParams& params, const ChannelLayout* layout,
                               const std::string& mapName)
    : wxDialog(parent, wxID_ANY, _(L"Décrire la simulation"), wxDefaultPosition, wxSize(760, 600),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    // The window's simulations draw their noise from the program's generator,
    // which starts from seed 1 at start-up.
    MethodsDescription::Context context;
    context.version = BatchSimulator::version();
    context.build = buildCommit();
    context.seed = 1;
    context.noise = "frozen";
    if (layout) context.mapName = mapName;
    const MethodsDescription description(params, layout, context);
    french_ = description.text(MethodsDescription::Language::French);
    english_ = description.text(MethodsDescription::Language::English);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticText(this, wxID_ANY, _(L"Langue :")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    language_ = new wxChoice(this, ID_LANGUAGE);
    language_->Append(_(L"Français"));
    language_->Append(L"English");
    language_->SetSelection(0);
    top->Add(language_, 0);

    text_ = new wxTextCtrl(this, wxID_ANY, fromUtf8(french_), wxDefaultPosition, wxDefaultSize,
                           wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP | wxHSCROLL);
    // The Markdown tables line up only in a fixed-width font.
    text_->SetFont(wxFont(wxFontInfo().Family(wxFONTFAMILY_TELETYPE)));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(new wxButton(this, ID_COPY, _(L"&Copier")), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, ID_SAVE_TEXT, _(L"&Enregistrer...")), 0, wxRIGHT, 6);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_CLOSE, _(L"&Fermer")), 0);
    SetEscapeId(wxID_CLOSE);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 0, wxALL, 10);
    sizer->Add(text_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 10);
    SetSizer(sizer);
    SetMinSize(wxSize(480, 320));

    Bind(wxEVT_CHOICE, &DescribeDialog::OnLanguage, this, ID_LANGUAGE);
    Bind(wxEVT_BUTTON, &DescribeDialog::OnCopy, this, ID_COPY);
    Bind(wxEVT_BUTTON, &DescribeDialog::OnSave, this, ID_SAVE_TEXT);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_CLOSE); }, wxID_CLOSE);
}

wxString DescribeDialog::text() const { return text_->GetValue(); }

void DescribeDialog::setLanguage(int index)
{
    language_->SetSelection(index == 1 ? 1 : 0);
    text_->ChangeValue(fromUtf8(index == 1 ? english_ : french_));
}

void DescribeDialog::OnLanguage(wxCommandEvent& /*event*/) { setLanguage(language_->GetSelection()); }

void DescribeDialog::OnCopy(wxCommandEvent& /*event*/)
{
    wxClipboardLocker locker;
    if (!locker || !wxTheClipboard->SetData(new wxTextDataObject(text_->GetValue()))) {
        wxMessageBox(_(L"On n'a pas pu copier le texte dans le presse-papiers."), _(L"Décrire la simulation"),
                     wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    wxTheClipboard->Flush();  // the text stays once the program has quit
}

bool DescribeDialog::saveText(const wxString& path)
{
    const std::string target(path.utf8_str());
    const std::string& content = language_->GetSelection() == 1 ? english_ : french_;
    ReplacingFile replacing(target);
    bool written = false;
    int error = replacing.ok() ? 0 : replacing.error();
    if (replacing.ok()) {
        if (std::FILE* file = std::fopen(replacing.path().c_str(), "wb")) {
            written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
            if (!written) error = errno;
            if (std::fclose(file) != 0 && written) {
                written = false;
                error = errno;
            }
        } else {
            error = errno;
        }
        if (written && !replacing.commit()) {
            written = false;
            error = errno;
        }
    }
    if (!written) {
        wxMessageBox(wxString::Format(_(L"On n'a pas pu écrire %s : %s."), path, fromUtf8(std::strerror(error))),
                     _(L"Décrire la simulation"), wxOK | wxICON_EXCLAMATION, this);
    }
    return written;
}

void DescribeDialog::OnSave(wxCommandEvent& /*event*/)
{
    wxFileDialog dialog(this, _(L"Enregistrer la description"), wxEmptyString,
                        language_->GetSelection() == 1 ? L"methods.md" : L"methodes.md",
                        _(L"Texte Markdown (*.md)|*.md|Texte (*.txt)|*.txt|Tous les fichiers (*)|*"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    saveText(dialog.GetPath());
}

}  // namespace phonara
