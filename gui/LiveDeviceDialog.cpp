// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/LiveDeviceDialog.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace phonara {

LiveDeviceDialog::LiveDeviceDialog(wxWindow* parent, const std::vector<LiveSession::Device>& devices)
    : wxDialog(parent, wxID_ANY, _(L"Écoute en direct"))
{
    inputChoice_ = new wxChoice(this, wxID_ANY);
    outputChoice_ = new wxChoice(this, wxID_ANY);
    inputChoice_->Append(_(L"Par défaut du système"));
    outputChoice_->Append(_(L"Par défaut du système"));
    for (const LiveSession::Device& d : devices) {
        const wxString name = wxString::FromUTF8(d.name.c_str());
        if (d.inputs > 0) {
            inputs_.push_back(d.name);
            inputChoice_->Append(name);
        }
        if (d.outputs > 0) {
            outputs_.push_back(d.name);
            outputChoice_->Append(name);
        }
    }
    inputChoice_->SetSelection(0);
    outputChoice_->SetSelection(0);

    auto* grid = new wxFlexGridSizer(2, 5, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, _(L"Microphone :")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(inputChoice_, 1, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, _(L"Casque :")), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(outputChoice_, 1, wxEXPAND);
    grid->AddGrowableCol(1);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY, _(L"Mettez un casque : le son simulé sortirait sinon par les\n"
                                              "haut-parleurs et reviendrait dans le microphone.")),
             0, wxALL, 10);
    top->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(top);
}

std::string LiveDeviceDialog::inputDevice() const
{
    const int i = inputChoice_->GetSelection();
    return i > 0 ? inputs_[static_cast<std::size_t>(i - 1)] : std::string();
}

std::string LiveDeviceDialog::outputDevice() const
{
    const int i = outputChoice_->GetSelection();
    return i > 0 ? outputs_[static_cast<std::size_t>(i - 1)] : std::string();
}

}  // namespace phonara
