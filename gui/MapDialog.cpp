// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/MapDialog.h"

#include "gui/CochleaPanel.h"

#include "implant/MapFile.h"
#include "implant/MapPresets.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace phonara {

namespace {

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

std::string number(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

template <typename T>
std::string listText(const std::vector<T>& values) {
    std::string text;
    for (const T& v : values) text += (text.empty() ? "" : ", ") + number(static_cast<double>(v));
    return text;
}

// Numbers separated by commas, semicolons or spaces; false on anything else.
bool parseList(const wxString& text, std::vector<double>& values) {
    values.clear();
    std::string s = text.ToStdString();
    for (char& c : s)
        if (c == ',' || c == ';') c = ' ';
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    double v;
    while (in >> v) values.push_back(v);
    return in.eof();
}

bool parseNumber(const wxString& text, double& value) {
    std::vector<double> values;
    if (!parseList(text, values) || values.size() != 1) return false;
    value = values[0];
    return true;
}

const ImplantMap::PlaceMap kPlaceMaps[] = {ImplantMap::PlaceMap::Greenwood, ImplantMap::PlaceMap::SpiralGanglion,
                                           ImplantMap::PlaceMap::None};

}  // namespace

MapDialog::MapDialog(wxWindow* parent, const ImplantMap& map, const SimParams& params)
    : wxDialog(parent, wxID_ANY, wxGetTranslation(kTitle), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      params_(params),
      map_(map) {
    preset_ = new wxChoice(this, wxID_ANY);
    // The presets' names are identifiers (map files, phonara-sim, Python): translated only where shown.
    for (const std::string& name : MapPresets::names()) preset_->Append(wxGetTranslation(fromUtf8(name)));
    preset_->Append(_(L"(carte personnelle)"));
    contacts_ = new wxSpinCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 1,
                               ImplantMap::kMaxContacts, 12);
    spacing_ = new wxTextCtrl(this, wxID_ANY);
    insertionKind_ = new wxChoice(this, wxID_ANY);
    insertionKind_->Append(_(L"Angle (degrés)"));
    insertionKind_->Append(_(L"Profondeur (mm)"));
    insertion_ = new wxTextCtrl(this, wxID_ANY);
    placeMap_ = new wxChoice(this, wxID_ANY);
    placeMap_->Append(_(L"Greenwood (organe de Corti)"));
    placeMap_->Append(_(L"Ganglion spiral (périmodiolaire)"));
    placeMap_->Append(_(L"Aucune (pas de déplacement)"));
    duct_ = new wxTextCtrl(this, wxID_ANY);
    edges_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(320, -1));
    edges_->SetToolTip(_(L"Bords des bandes en Hz ; deux bords : table logarithmique entre eux ; vide : fMin à fMax"));
    off_ = new wxTextCtrl(this, wxID_ANY);
    offMode_ = new wxChoice(this, wxID_ANY);
    offMode_->Append(_(L"réattribuer"));
    offMode_->Append(_(L"trou"));
    table_ = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(520, 240), wxLC_REPORT | wxLC_SINGLE_SEL);
    const wxString columns[] = {_(L"Électrode"), _(L"État"), _(L"Bas (Hz)"), _(L"Haut (Hz)"), _(L"Place (Hz)"), _(L"Décalage (oct.)")};
    for (int c = 0; c < 6; ++c) table_->AppendColumn(columns[c]);
    message_ = new wxStaticText(this, wxID_ANY, wxEmptyString);
    message_->SetForegroundColour(*wxRED);

    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1);
    auto row = [&](const wxString& label, wxWindow* control) {
        grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    row(_(L"Carte prédéfinie"), preset_);
    row(_(L"Contacts"), contacts_);
    row(_(L"Espacement (mm)"), spacing_);
    row(_(L"Insertion donnée par"), insertionKind_);
    row(_(L"Contact le plus apical"), insertion_);
    row(_(L"Carte de place"), placeMap_);
    row(_(L"Longueur du canal (mm)"), duct_);
    row(_(L"Table de fréquences (Hz)"), edges_);
    row(_(L"Électrodes éteintes"), off_);
    row(_(L"Électrodes éteintes :"), offMode_);

    auto* open = new wxButton(this, wxID_OPEN, _(L"Ouvrir..."));
    auto* save = new wxButton(this, wxID_SAVE, _(L"Enregistrer..."));
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(open, 0, wxRIGHT, 6);
    buttons->Add(save, 0);
    buttons->AddStretchSpacer();
    buttons->Add(new wxButton(this, wxID_OK, L"OK"), 0, wxRIGHT, 6);
    buttons->Add(new wxButton(this, wxID_CANCEL, _(L"Annuler")), 0);

    cochlea_ = new CochleaPanel(this);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(grid, 1, wxEXPAND);
    top->Add(cochlea_, 0, wxLEFT | wxALIGN_TOP, 10);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(top, 0, wxALL | wxEXPAND, 10);
    sizer->Add(table_, 1, wxLEFT | wxRIGHT | wxEXPAND, 10);
    sizer->Add(message_, 0, wxALL | wxEXPAND, 10);
    sizer->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    SetSizerAndFit(sizer);

    Bind(wxEVT_TEXT, &MapDialog::OnField, this);
    Bind(wxEVT_SPINCTRL, &MapDialog::OnField, this);
    insertionKind_->Bind(wxEVT_CHOICE, &MapDialog::OnField, this);
    placeMap_->Bind(wxEVT_CHOICE, &MapDialog::OnField, this);
    offMode_->Bind(wxEVT_CHOICE, &MapDialog::OnField, this);
    preset_->Bind(wxEVT_CHOICE, &MapDialog::OnPreset, this);
    open->Bind(wxEVT_BUTTON, &MapDialog::OnOpen, this);
    save->Bind(wxEVT_BUTTON, &MapDialog::OnSave, this);
    showMap();
}

void MapDialog::showMap() {
    showing_ = true;
    const int preset = preset_->FindString(wxGetTranslation(fromUtf8(map_.name)));
    preset_->SetSelection(preset != wxNOT_FOUND ? preset : static_cast<int>(preset_->GetCount()) - 1);
    contacts_->SetValue(map_.contacts);
    spacing_->ChangeValue(number(map_.spacingMm));
    insertionKind_->SetSelection(map_.insertion == ImplantMap::Insertion::Angle ? 0 : 1);
    insertion_->ChangeValue(number(map_.insertionValue));
    for (int i = 0; i < 3; ++i)
        if (kPlaceMaps[i] == map_.placeMap) placeMap_->SetSelection(i);
    duct_->ChangeValue(number(map_.ductLengthMm));
    edges_->ChangeValue(listText(map_.bandEdgesHz));
    off_->ChangeValue(listText(map_.off));
    offMode_->SetSelection(map_.offMode == ImplantMap::OffMode::Trou ? 1 : 0);
    showing_ = false;
    problem_ = map_.problem();
    refreshTable();
}

void MapDialog::readFields() {
    ImplantMap next = map_;
    // An edited map is the user's own, not a preset any more.
    next.name = _(L"(carte personnelle)").utf8_string();
    next.fromParameters = false;
    problem_.clear();
    next.contacts = contacts_->GetValue();
    if (!parseNumber(spacing_->GetValue(), next.spacingMm)) problem_ = _(L"L'espacement doit être un nombre de mm.").utf8_string();
    // A map file's own positions hold until the spacing or the number of
    // contacts is edited: then the contacts are evenly spaced again.
    if (!next.positionsMm.empty() &&
        (spacing_->GetValue() != fromUtf8(number(map_.spacingMm)) ||
         next.contacts != static_cast<int>(next.positionsMm.size())))
        next.positionsMm.clear();
    next.insertion = insertionKind_->GetSelection() == 0 ? ImplantMap::Insertion::Angle : ImplantMap::Insertion::Depth;
    if (!parseNumber(insertion_->GetValue(), next.insertionValue)) problem_ = _(L"L'insertion doit être un nombre.").utf8_string();
    next.placeMap = kPlaceMaps[std::max(0, placeMap_->GetSelection())];
    if (!parseNumber(duct_->GetValue(), next.ductLengthMm)) problem_ = _(L"La longueur du canal doit être un nombre de mm.").utf8_string();
    if (!parseList(edges_->GetValue(), next.bandEdgesHz))
        problem_ = _(L"La table de fréquences doit être une liste de nombres.").utf8_string();
    std::vector<double> off;
    if (!parseList(off_->GetValue(), off)) problem_ = _(L"Les électrodes éteintes doivent être des numéros.").utf8_string();
    next.off.clear();
    for (const double c : off) {
        if (c != std::floor(c)) problem_ = _(L"Les électrodes éteintes doivent être des numéros entiers.").utf8_string();
        next.off.push_back(static_cast<int>(std::clamp(c, -1.0, 1000.0)));
    }
    next.offMode = offMode_->GetSelection() == 1 ? ImplantMap::OffMode::Trou : ImplantMap::OffMode::Reattribuer;
    if (problem_.empty()) problem_ = next.problem();
    if (problem_.empty()) map_ = next;
    preset_->SetSelection(static_cast<int>(preset_->GetCount()) - 1);
}

void MapDialog::refreshTable() {
    message_->SetLabel(fromUtf8(problem_));
    if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(problem_.empty());
    table_->DeleteAllItems();
    if (!problem_.empty()) {
        cochlea_->clear();
        return;
    }
    const std::vector<double> mismatch = map_.contactMismatchOctaves(params_);
    cochlea_->setMap(map_, mismatch);
    const BandLayout analysis = map_.analysisBands(params_);
    const std::vector<double> place = map_.placeFrequencies();
    const std::vector<int> active = map_.activeContacts();
    std::size_t band = 0;
    for (int c = 1; c <= map_.contacts; ++c) {
        const long row = table_->InsertItem(table_->GetItemCount(), wxString::Format(L"%d", c));
        const bool on = band < active.size() && active[band] == c;
        table_->SetItem(row, 1, on ? _(L"allumée") : _(L"éteinte"));
        table_->SetItem(row, 4, wxString::Format(L"%.0f", place[static_cast<std::size_t>(c - 1)]));
        if (!on) continue;
        const double low = analysis.low[band], high = analysis.high[band];
        table_->SetItem(row, 2, wxString::Format(L"%.0f", low));
        table_->SetItem(row, 3, wxString::Format(L"%.0f", high));
        // The place against the band's geometric centre.
        table_->SetItem(row, 5, wxString::Format(L"%+.2f", mismatch[static_cast<std::size_t>(c - 1)]));
        ++band;
    }
}

void MapDialog::OnField(wxCommandEvent& /*event*/) {
    if (showing_) return;
    readFields();
    refreshTable();
}

void MapDialog::choosePreset(const std::string& name) {
    if (const auto preset = MapPresets::find(name, params_)) {
        map_ = *preset;
        showMap();
    }
}

void MapDialog::OnPreset(wxCommandEvent& /*event*/) {
    const std::vector<std::string> names = MapPresets::names();
    const int chosen = preset_->GetSelection();
    if (chosen < 0 || chosen >= static_cast<int>(names.size())) return;  // the user's own map
    choosePreset(names[static_cast<std::size_t>(chosen)]);
}

bool MapDialog::openFrom(const std::string& path) {
    std::string error;
    const auto read = MapFile::read(path, error);
    if (!read) {
        wxMessageBox(fromUtf8(error), _(L"Erreur"), wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    map_ = *read;
    showMap();
    return true;
}

bool MapDialog::saveTo(const std::string& path) {
    if (!problem_.empty()) {
        wxMessageBox(fromUtf8(problem_), _(L"Erreur"), wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    std::string error;
    if (!MapFile::write(map_, path, error)) {
        wxMessageBox(fromUtf8(error), _(L"Erreur"), wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    return true;
}

void MapDialog::OnOpen(wxCommandEvent& /*event*/) {
    wxFileDialog dialog(this, _(L"Ouvrir une carte"), wxEmptyString, wxEmptyString, _(L"Cartes (*.json)|*.json"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) openFrom(dialog.GetPath().ToStdString(wxConvUTF8));
}

void MapDialog::OnSave(wxCommandEvent& /*event*/) {
    wxFileDialog dialog(this, _(L"Enregistrer la carte"), wxEmptyString, _(L"carte.json"), _(L"Cartes (*.json)|*.json"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK) saveTo(dialog.GetPath().ToStdString(wxConvUTF8));
}

}  // namespace phonara
