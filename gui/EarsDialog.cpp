// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/EarsDialog.h"

#include "gui/RealParamCtrl.h"
#include "hearing/Audiogram.h"
#include "implant/MapFile.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace phonara {

namespace {

// The limits of the ears file, so that what the dialog accepts can be saved
// and read back.
constexpr double kLowestLevel = 0.0, kHighestLevel = 130.0;  // dB SPL
constexpr double kLowestLoss = -10.0, kHighestLoss = 130.0;  // dB HL

// The presets in the order of the choice, their French names marked for the
// catalog; the last entry is the ears changed by hand.
constexpr EarsPreset kPresets[] = {EarsPreset::Unilateral, EarsPreset::Bilateral, EarsPreset::Bimodal,
                                   EarsPreset::SingleSidedDeafness};
const wchar_t* const kPresetNames[] = {wxTRANSLATE(L"unilatéral"), wxTRANSLATE(L"bilatéral"),
                                       wxTRANSLATE(L"bimodal"), wxTRANSLATE(L"surdité unilatérale")};
const wchar_t* const kCustom = wxTRANSLATE(L"personnalisé");
constexpr int kCustomIndex = 4;

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }
std::string toUtf8(const wxString& text) { return text.utf8_string(); }

// A value as typed back: the shortest "%g" form, with the decimal point.
wxString number(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", x);
    wxString shown = wxString::FromAscii(text);
    shown.Replace(L",", L".");  // %g follows the process locale
    return shown;
}

// What a map written inside an ears file shows in its field (it has no path).
wxString embeddedMapText() { return _(L"(carte écrite dans le fichier d'oreilles)"); }

// The ear as a preset compares it: its map is no part of the preset.
Ear withoutMap(Ear ear)
{
    ear.mapPath.reset();
    ear.mapJson.reset();
    return ear;
}

// The preset that the two ears make (an index into kPresets), or kCustomIndex.
int presetIndex(const Ear& left, const Ear& right)
{
    for (int i = 0; i < kCustomIndex; ++i) {
        const Ears preset = Ears::preset(kPresets[i]);
        if (withoutMap(left) == preset.left && withoutMap(right) == preset.right) return i;
    }
    return kCustomIndex;
}

wxString sideName(EarsDialog::Side side)
{
    return side == EarsDialog::Left ? _(L"Oreille gauche") : _(L"Oreille droite");
}

}  // namespace

EarsDialog::EarsDialog(wxWindow* parent, const EarsSetup& setup)
    : wxDialog(parent, wxID_ANY, wxGetTranslation(kTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      setup_(setup)
{
    wxArrayString presets;
    for (const wchar_t* name : kPresetNames) presets.Add(wxGetTranslation(name));
    presets.Add(wxGetTranslation(kCustom));
    preset_ = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, presets);
    level_ = new wxTextCtrl(this, wxID_ANY);
    level_->SetToolTip(_(L"Le niveau auquel le son est entendu, de 0 à 130 dB SPL ; la virgule décimale est acceptée"));
    auto* open = new wxButton(this, wxID_ANY, _(L"Ouvrir..."));
    auto* save = new wxButton(this, wxID_ANY, _(L"Enregistrer..."));

    auto* top = new wxFlexGridSizer(2, 6, 8);
    top->Add(new wxStaticText(this, wxID_ANY, _(L"Mode :")), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(preset_, 0, wxEXPAND);
    top->Add(new wxStaticText(this, wxID_ANY, _(L"Niveau de présentation (dB SPL) :")), 0, wxALIGN_CENTER_VERTICAL);
    top->Add(level_, 0, wxEXPAND);
    auto* files = new wxBoxSizer(wxHORIZONTAL);
    files->Add(open, 0, wxRIGHT, 6);
    files->Add(save, 0);

    auto* sides = new wxBoxSizer(wxHORIZONTAL);
    sides->Add(buildEar(this, Left, _(L"Oreille gauche")), 1, wxEXPAND | wxRIGHT, 6);
    sides->Add(buildEar(this, Right, _(L"Oreille droite")), 1, wxEXPAND | wxLEFT, 6);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* head = new wxBoxSizer(wxHORIZONTAL);
    head->Add(top, 1, wxEXPAND);
    head->Add(files, 0, wxALIGN_TOP | wxLEFT, 20);
    sizer->Add(head, 0, wxEXPAND | wxALL, 10);
    sizer->Add(sides, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(sizer);

    preset_->Bind(wxEVT_CHOICE, &EarsDialog::OnPreset, this);
    open->Bind(wxEVT_BUTTON, &EarsDialog::OnOpen, this);
    save->Bind(wxEVT_BUTTON, &EarsDialog::OnSave, this);
    Bind(wxEVT_BUTTON, &EarsDialog::OnOk, this, wxID_OK);
    showSetup();
}

wxWindow* EarsDialog::buildEar(wxWindow* parent, Side side, const wxString& title)
{
    // Each ear's controls live in their own box, so the two read alike.
    auto* panel = new wxPanel(parent, wxID_ANY);
    auto* box = new wxStaticBoxSizer(wxVERTICAL, panel, title);
    wxWindow* in = box->GetStaticBox();
    EarControls& c = ears_[side];

    wxArrayString kinds;
    kinds.Add(_(L"implant"));
    kinds.Add(_(L"acoustique"));
    kinds.Add(_(L"normale"));
    kinds.Add(_(L"aucune"));
    c.kind = new wxChoice(in, wxID_ANY, wxDefaultPosition, wxDefaultSize, kinds);
    auto* kindRow = new wxBoxSizer(wxHORIZONTAL);
    kindRow->Add(new wxStaticText(in, wxID_ANY, _(L"Type :")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    kindRow->Add(c.kind, 1);
    box->Add(kindRow, 0, wxEXPAND | wxALL, 4);

    // The implant.
    c.map = new wxTextCtrl(in, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(220, -1));
    c.map->SetToolTip(_(L"Un fichier de carte ; vide : la carte actuelle de la fenêtre, ou l'implant des paramètres"));
    auto* chooseMap = new wxButton(in, wxID_ANY, _(L"Choisir..."));
    c.chooseMap = chooseMap;
    auto* mapRow = new wxBoxSizer(wxHORIZONTAL);
    mapRow->Add(new wxStaticText(in, wxID_ANY, _(L"Carte :")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    mapRow->Add(c.map, 1, wxRIGHT, 4);
    mapRow->Add(chooseMap, 0);
    box->Add(mapRow, 0, wxEXPAND | wxALL, 4);
    c.growth = new wxCheckBox(in, wxID_ANY, _(L"Niveaux réels : croissance de sonie entre les niveaux T et C"));
    c.agc = new wxCheckBox(in, wxID_ANY, _(L"Compression d'entrée (AGC)"));
    box->Add(c.growth, 0, wxALL, 4);
    box->Add(c.agc, 0, wxALL, 4);
    c.base = new wxTextCtrl(in, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
    c.top = new wxTextCtrl(in, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(60, -1));
    auto* rangeRow = new wxBoxSizer(wxHORIZONTAL);
    rangeRow->Add(new wxStaticText(in, wxID_ANY, _(L"Plage d'entrée (dB SPL) :")), 0,
                  wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    rangeRow->Add(c.base, 0, wxRIGHT, 4);
    rangeRow->Add(new wxStaticText(in, wxID_ANY, _(L"à")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    rangeRow->Add(c.top, 0);
    box->Add(rangeRow, 0, wxALL, 4);

    // The acoustic ear.
    box->Add(new wxStaticText(in, wxID_ANY, _(L"Audiogramme (dB HL) :")), 0, wxLEFT | wxRIGHT | wxTOP, 4);
    auto* grid = new wxFlexGridSizer(7, 2, 4);
    for (double hz : Audiogram::kFrequenciesHz)
        grid->Add(new wxStaticText(in, wxID_ANY, wxString::Format(L"%g", hz)), 0, wxALIGN_CENTER_HORIZONTAL);
    for (wxTextCtrl*& field : c.audiogram) {
        field = new wxTextCtrl(in, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(48, -1));
        grid->Add(field, 0);
    }
    box->Add(grid, 0, wxALL, 4);
    wxArrayString aids;
    aids.Add(_(L"aucune"));
    aids.Add(L"NAL-R");
    c.aid = new wxChoice(in, wxID_ANY, wxDefaultPosition, wxDefaultSize, aids);
    auto* aidRow = new wxBoxSizer(wxHORIZONTAL);
    aidRow->Add(new wxStaticText(in, wxID_ANY, _(L"Prothèse auditive :")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    aidRow->Add(c.aid, 0);
    box->Add(aidRow, 0, wxALL, 4);
    panel->SetSizer(box);

    for (wxChoice* choice : {c.kind, c.aid}) choice->Bind(wxEVT_CHOICE, &EarsDialog::OnEarEdited, this);
    for (wxCheckBox* check : {c.growth, c.agc}) check->Bind(wxEVT_CHECKBOX, &EarsDialog::OnEarEdited, this);
    for (wxTextCtrl* field : {c.map, c.base, c.top}) field->Bind(wxEVT_TEXT, &EarsDialog::OnEarEdited, this);
    for (wxTextCtrl* field : c.audiogram) field->Bind(wxEVT_TEXT, &EarsDialog::OnEarEdited, this);
    chooseMap->Bind(wxEVT_BUTTON, [this, side](wxCommandEvent&) { OnChooseMap(side); });
    return panel;
}

void EarsDialog::showSetup()
{
    showing_ = true;
    level_->ChangeValue(number(setup_.ears.presentationLevelDbSpl));
    showEar(Left, setup_.ears.left);
    showEar(Right, setup_.ears.right);
    showing_ = false;
    showPresetOfFields();
}

void EarsDialog::showEar(Side side, const Ear& ear)
{
    const bool was = showing_;
    showing_ = true;
    EarControls& c = ears_[side];
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (kKinds[i] == ear.kind) c.kind->SetSelection(static_cast<int>(i));
    c.map->ChangeValue(ear.mapPath ? fromUtf8(*ear.mapPath) : ear.mapJson ? embeddedMapText() : wxString());
    c.growth->SetValue(ear.loudnessGrowth);
    c.agc->SetValue(ear.agc);
    c.base->ChangeValue(number(ear.inputBaseDbSpl));
    c.top->ChangeValue(number(ear.inputSaturationDbSpl));
    for (std::size_t i = 0; i < c.audiogram.size(); ++i)
        c.audiogram[i]->ChangeValue(number(ear.audiogram.thresholdsDbHl()[i]));
    c.aid->SetSelection(ear.aid == Ear::Aid::NalR ? 1 : 0);
    showing_ = was;
    enableEar(side);
}

void EarsDialog::enableEar(Side side)
{
    EarControls& c = ears_[side];
    const int kind = c.kind->GetSelection();
    const bool implant = kind >= 0 && kKinds[kind] == Ear::Kind::Implant;
    const bool acoustic = kind >= 0 && kKinds[kind] == Ear::Kind::Acoustic;
    for (wxWindow* w : std::initializer_list<wxWindow*>{c.map, c.chooseMap, c.growth, c.agc, c.base, c.top}) w->Enable(implant);
    for (wxTextCtrl* field : c.audiogram) field->Enable(acoustic);
    c.aid->Enable(acoustic);
}

bool EarsDialog::readEar(Side side, Ear& ear, wxString& problem) const
{
    const EarControls& c = ears_[side];
    const Ear& before = side == Left ? setup_.ears.left : setup_.ears.right;
    const int kind = c.kind->GetSelection();
    ear = Ear::of(kind >= 0 ? kKinds[kind] : Ear::Kind::None);
    if (ear.kind == Ear::Kind::Implant) {
        // What the dialog does not show is kept from the ear as it came.
        if (before.kind == Ear::Kind::Implant) {
            ear.steepness = before.steepness;
            ear.audiogram = before.audiogram;
            ear.hasAudiogram = before.hasAudiogram;
        }
        const wxString map = c.map->GetValue().Strip(wxString::both);
        if (map == embeddedMapText() && before.mapJson)
            ear.mapJson = before.mapJson;
        else if (!map.empty())
            ear.mapPath = toUtf8(map);
        ear.loudnessGrowth = c.growth->GetValue();
        ear.agc = c.agc->GetValue();
        double base = 0.0, top = 0.0;
        const wxString baseText = c.base->GetValue().Strip(wxString::both);
        const wxString topText = c.top->GetValue().Strip(wxString::both);
        if (!parseRealEntry(baseText, base) || !parseRealEntry(topText, top) || !std::isfinite(base) ||
            !std::isfinite(top) || base < kLowestLevel || top > kHighestLevel || !(base < top)) {
            problem = wxString::Format(_(L"%s : la plage d'entrée doit aller d'un niveau à un niveau plus haut, "
                                         "de 0 à 130 dB SPL, pas de « %s » à « %s »."),
                                       sideName(side), baseText, topText);
            return false;
        }
        ear.inputBaseDbSpl = base;
        ear.inputSaturationDbSpl = top;
    } else if (ear.kind == Ear::Kind::Acoustic) {
        std::array<double, 7> thresholds{};
        for (std::size_t i = 0; i < thresholds.size(); ++i) {
            const wxString text = c.audiogram[i]->GetValue().Strip(wxString::both);
            if (!parseRealEntry(text, thresholds[i]) || !std::isfinite(thresholds[i]) ||
                thresholds[i] < kLowestLoss || thresholds[i] > kHighestLoss) {
                problem = wxString::Format(_(L"%s : le seuil à %g Hz doit être un nombre de -10 à 130 dB HL, "
                                             "pas « %s »."),
                                           sideName(side), Audiogram::kFrequenciesHz[i], text);
                return false;
            }
        }
        ear.audiogram = Audiogram(thresholds);
        ear.hasAudiogram = true;
        ear.aid = c.aid->GetSelection() == 1 ? Ear::Aid::NalR : Ear::Aid::None;
    }
    return true;
}

bool EarsDialog::readFields(wxString& problem)
{
    EarsSetup next;
    double level = 0.0;
    const wxString levelText = level_->GetValue().Strip(wxString::both);
    if (!parseRealEntry(levelText, level) || !std::isfinite(level) || level < kLowestLevel || level > kHighestLevel) {
        problem = wxString::Format(_(L"Le niveau de présentation doit être un nombre de 0 à 130 dB SPL, pas « %s »."),
                                   levelText);
        return false;
    }
    next.ears.presentationLevelDbSpl = level;
    if (!readEar(Left, next.ears.left, problem) || !readEar(Right, next.ears.right, problem)) return false;
    // The maps are read now, so that a missing or bad file is said here
    // rather than when simulating.
    for (Side side : {Left, Right}) {
        Ear& ear = side == Left ? next.ears.left : next.ears.right;
        std::optional<ImplantMap>& map = side == Left ? next.leftMap : next.rightMap;
        std::string error;
        if (ear.mapPath) {
            wxFileName path(fromUtf8(*ear.mapPath));
            if (path.IsRelative() && !folder_.empty()) path.MakeAbsolute(fromUtf8(folder_));
            map = MapFile::read(toUtf8(path.GetFullPath()), error);
            // Kept absolute: the window keeps these ears after the dialog
            // and its folder are gone.
            ear.mapPath = toUtf8(path.GetFullPath());
        } else if (ear.mapJson) {
            map = MapFile::parse(*ear.mapJson, side == Left ? "left.map" : "right.map", error);
        } else {
            continue;
        }
        if (!map) {
            problem = wxString::Format(_(L"%s : la carte ne peut pas être lue. %s"), sideName(side), fromUtf8(error));
            return false;
        }
    }
    setup_ = std::move(next);
    return true;
}

void EarsDialog::showPresetOfFields()
{
    Ear left, right;
    wxString ignored;
    const bool read = readEar(Left, left, ignored) && readEar(Right, right, ignored);
    preset_->SetSelection(read ? presetIndex(left, right) : kCustomIndex);
}

wxString EarsDialog::modeName(const Ears& ears)
{
    const int index = presetIndex(ears.left, ears.right);
    return wxGetTranslation(index < kCustomIndex ? kPresetNames[index] : kCustom);
}

void EarsDialog::choosePreset(const std::string& name)
{
    const int index = preset_->FindString(wxGetTranslation(fromUtf8(name)));
    if (index == wxNOT_FOUND) return;
    preset_->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, preset_->GetId());
    event.SetInt(index);
    OnPreset(event);
}

void EarsDialog::chooseKind(Side side, Ear::Kind kind)
{
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (kKinds[i] == kind) ears_[side].kind->SetSelection(static_cast<int>(i));
    wxCommandEvent event(wxEVT_CHOICE, ears_[side].kind->GetId());
    OnEarEdited(event);
}

void EarsDialog::OnPreset(wxCommandEvent& /*event*/)
{
    const int index = preset_->GetSelection();
    if (index < 0 || index >= kCustomIndex) return;  // "personnalisé" changes nothing by itself
    const Ears preset = Ears::preset(kPresets[index]);
    // The maps typed for an implant stay with it.
    for (Side side : {Left, Right}) {
        Ear ear = side == Left ? preset.left : preset.right;
        if (ear.kind == Ear::Kind::Implant) {
            const wxString map = ears_[side].map->GetValue();
            showEar(side, ear);
            showing_ = true;
            ears_[side].map->ChangeValue(map);
            showing_ = false;
        } else {
            showEar(side, ear);
        }
    }
}

void EarsDialog::OnEarEdited(wxCommandEvent& /*event*/)
{
    if (showing_) return;
    enableEar(Left);
    enableEar(Right);
    showPresetOfFields();
}

void EarsDialog::OnChooseMap(Side side)
{
    wxFileDialog dialog(this, _(L"Choisir une carte"), fromUtf8(folder_), wxEmptyString, _(L"Cartes (*.json)|*.json"),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) ears_[side].map->SetValue(dialog.GetPath());
}

bool EarsDialog::openFrom(const std::string& path)
{
    std::string error;
    std::optional<EarsSetup> read = EarsSetup::read(path, error);
    if (!read) {
        wxMessageBox(fromUtf8(error), _(L"Erreur"), wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    setup_ = std::move(*read);
    folder_ = toUtf8(wxFileName(fromUtf8(path)).GetPath());
    showSetup();
    return true;
}

bool EarsDialog::saveTo(const std::string& path)
{
    wxString problem;
    if (!readFields(problem)) {
        wxMessageBox(problem, _(L"Erreur"), wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    // The maps are named by absolute paths by now: the file finds them
    // wherever it is saved.
    const Ears& ears = setup_.ears;
    const std::string temporary = path + ".part";
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << ears.toJson();
        out.close();
        written = static_cast<bool>(out);
    }
    if (written) written = wxRenameFile(fromUtf8(temporary), fromUtf8(path), true);
    if (!written) {
        wxRemoveFile(fromUtf8(temporary));
        wxMessageBox(wxString::Format(_(L"On n'a pas pu écrire le fichier d'oreilles %s."), fromUtf8(path)),
                     _(L"Erreur"), wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    return true;
}

void EarsDialog::OnOpen(wxCommandEvent& /*event*/)
{
    wxFileDialog dialog(this, _(L"Ouvrir un fichier d'oreilles"), wxEmptyString, wxEmptyString,
                        _(L"Fichiers d'oreilles (*.json)|*.json"), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) openFrom(toUtf8(dialog.GetPath()));
}

void EarsDialog::OnSave(wxCommandEvent& /*event*/)
{
    wxFileDialog dialog(this, _(L"Enregistrer les oreilles"), wxEmptyString, _(L"oreilles.json"),
                        _(L"Fichiers d'oreilles (*.json)|*.json"), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() == wxID_OK) saveTo(toUtf8(dialog.GetPath()));
}

void EarsDialog::OnOk(wxCommandEvent& event)
{
    wxString problem;
    if (!readFields(problem)) {
        wxMessageBox(problem, wxGetTranslation(kTitle), wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    event.Skip();
}

}  // namespace phonara
