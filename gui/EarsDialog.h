// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ears dialog ("Oreilles..."): the listener's two ears as a preset
// ("unilatéral", "bilatéral", "bimodal", "surdité unilatérale", or
// "personnalisé" once an ear is changed by hand), the presentation level, and
// for each ear its kind with what that kind needs: an implant's map file
// (none: the window's current map) and real-level switches, an acoustic ear's
// audiogram and aid. Ears files are opened and saved here.
//
// The dialog edits a copy; OK closes it only when the fields are valid, and
// the caller then takes setup(). What the dialog does not show (an implant's
// loudness steepness, the residual hearing of EAS, a map written inside an
// ears file) is kept as it came.

#include "binaural/EarsSetup.h"

#include <wx/dialog.h>
#include <wx/translation.h>

#include <array>
#include <string>

class wxCheckBox;
class wxChoice;
class wxTextCtrl;

namespace phonara {

class EarsDialog : public wxDialog {
public:
    static constexpr const wchar_t* kTitle = wxTRANSLATE(L"Oreilles");

    enum Side { Left = 0, Right = 1 };
    // The kinds in the order of each ear's choice.
    static constexpr std::array<Ear::Kind, 4> kKinds = {Ear::Kind::Implant, Ear::Kind::Acoustic, Ear::Kind::Normal,
                                                        Ear::Kind::None};

    EarsDialog(wxWindow* parent, const EarsSetup& setup);

    // The mode of `ears` as the dialog shows it: a preset's name, or
    // "personnalisé" (translated). Maps and the level play no part.
    static wxString modeName(const Ears& ears);

    // Reads the fields into setup() (maps read from their files); false with
    // the reason in `problem` (French) when a field is wrong.
    bool readFields(wxString& problem);
    const EarsSetup& setup() const { return setup_; }

    // The commands behind "Ouvrir..." and "Enregistrer..." without their
    // file dialogs; false with a message box on failure.
    bool openFrom(const std::string& path);
    bool saveTo(const std::string& path);
    // Selects a preset by its French name, as the user would.
    void choosePreset(const std::string& name);
    // Sets a side's kind as the user would (the preset follows).
    void chooseKind(Side side, Ear::Kind kind);

    // The controls, for the window's tests.
    wxChoice* presetChoice() const { return preset_; }
    wxTextCtrl* levelField() const { return level_; }
    wxChoice* kindChoice(Side side) const { return ears_[side].kind; }
    wxTextCtrl* mapField(Side side) const { return ears_[side].map; }
    wxCheckBox* growthBox(Side side) const { return ears_[side].growth; }
    wxCheckBox* agcBox(Side side) const { return ears_[side].agc; }
    wxTextCtrl* rangeField(Side side, int which) const { return which == 0 ? ears_[side].base : ears_[side].top; }
    wxTextCtrl* audiogramField(Side side, int frequency) const { return ears_[side].audiogram[frequency]; }
    wxChoice* aidChoice(Side side) const { return ears_[side].aid; }

private:
    struct EarControls {
        wxChoice* kind = nullptr;
        wxTextCtrl* map = nullptr;
        wxWindow* chooseMap = nullptr;
        wxCheckBox* growth = nullptr;
        wxCheckBox* agc = nullptr;
        wxTextCtrl* base = nullptr;
        wxTextCtrl* top = nullptr;
        std::array<wxTextCtrl*, 7> audiogram{};
        wxChoice* aid = nullptr;
    };

    wxWindow* buildEar(wxWindow* parent, Side side, const wxString& title);
    void showSetup();                 // setup_ into the fields
    void showEar(Side side, const Ear& ear);
    void enableEar(Side side);        // the fields that the ear's kind uses
    bool readEar(Side side, Ear& ear, wxString& problem) const;
    void showPresetOfFields();        // the preset the ears match, else "personnalisé"
    void OnPreset(wxCommandEvent& event);
    void OnEarEdited(wxCommandEvent& event);
    void OnChooseMap(Side side);
    void OnOpen(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);

    EarsSetup setup_;
    // The folder that relative map paths start from (the ears file's).
    std::string folder_;
    bool showing_ = false;  // fields being filled: their events are not edits

    wxChoice* preset_ = nullptr;
    wxTextCtrl* level_ = nullptr;
    std::array<EarControls, 2> ears_;
};

}  // namespace phonara
