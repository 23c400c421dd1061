// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The map dialog ("Carte..."): a preset, the array and insertion fields, the
// frequency table and switched-off electrodes, and a table of the electrodes
// (on or off, analysis band, place frequency, mismatch in octaves) beside a
// drawing of the cochlea with the contacts at their places; maps are
// opened from and saved to map files. The dialog edits a copy; the caller
// takes map() after OK.

#include "implant/ImplantMap.h"
#include "params/SimParams.h"

#include <wx/dialog.h>
#include <wx/translation.h>

#include <string>

class wxChoice;
class wxListCtrl;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

namespace phonara {

class CochleaPanel;

class MapDialog : public wxDialog {
public:
    static constexpr const wchar_t* kTitle = wxTRANSLATE(L"Carte de l'implant");

    // `params` gives the range of a table without edges and the map
    // "Paramètres"; it must outlive the dialog.
    MapDialog(wxWindow* parent, const ImplantMap& map, const SimParams& params);

    // The map the fields describe (valid when problem() is empty).
    const ImplantMap& map() const { return map_; }
    // What is wrong with the fields (French), or "".
    const std::string& problem() const { return problem_; }

    // The commands behind "Ouvrir..." and "Enregistrer..." without their
    // file dialogs; false with a message box on failure.
    bool openFrom(const std::string& path);
    bool saveTo(const std::string& path);
    void choosePreset(const std::string& name);

    // The controls, for the window's tests.
    wxChoice* presetChoice() const { return preset_; }
    wxSpinCtrl* contactsField() const { return contacts_; }
    wxTextCtrl* offField() const { return off_; }
    wxTextCtrl* insertionField() const { return insertion_; }
    wxChoice* offModeChoice() const { return offMode_; }
    wxListCtrl* electrodeTable() const { return table_; }
    CochleaPanel* cochleaDrawing() const { return cochlea_; }

private:
    void showMap();         // map_ into the fields
    void readFields();      // the fields into map_ and problem_
    void refreshTable();
    void OnField(wxCommandEvent& event);
    void OnPreset(wxCommandEvent& event);
    void OnOpen(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);

    const SimParams& params_;
    ImplantMap map_;
    std::string problem_;
    bool showing_ = false;  // fields being filled: their events are not edits

    wxChoice* preset_;
    wxSpinCtrl* contacts_;
    wxTextCtrl* spacing_;
    wxChoice* insertionKind_;
    wxTextCtrl* insertion_;
    wxChoice* placeMap_;
    wxTextCtrl* duct_;
    wxTextCtrl* edges_;
    wxTextCtrl* off_;
    wxChoice* offMode_;
    wxListCtrl* table_;
    wxStaticText* message_;
    CochleaPanel* cochlea_;
};

}  // namespace phonara
