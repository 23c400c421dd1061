// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The modal "Paramètres de Simulation" dialog: edits a SimParams in place.
//
// Every slider movement, radio choice and accepted field entry goes at once
// through the parameter's `set`, with all its cross-parameter rules, and the
// dialog then redisplays every control from the set. A copy taken at
// construction is assigned back when the user cancels, so the caller never
// needs to look at the modal result. The set is not owned and must outlive
// the dialog.
//
// Caller: construct, Centre(wxBOTH), refreshControls(), ShowModal(), Destroy().

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/colour.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "params/SimParams.h"

class wxButton;
class wxRadioBox;
class wxSlider;
class wxStaticLine;
class wxStaticText;
class wxTextCtrl;

namespace phonara {

class RealParamCtrl;
class UIntParamCtrl;

class ParamDialog : public wxDialog {
public:
    // Control ids. Rows of the grid: slider k and field 10 + k edit the same
    // parameter; slider 9 and field 19 edit the synchronisation.
    enum {
        ID_SLIDER_RATE = 0,
        ID_SLIDER_FMIN,
        ID_SLIDER_FMAX,
        ID_SLIDER_LENGTH,
        ID_SLIDER_NCHAN,
        ID_SLIDER_NINSERTED,
        ID_SLIDER_NON,
        ID_SLIDER_INTERACTION,
        ID_SLIDER_CUTOFF,
        ID_SLIDER_SYNC,
        ID_FIELD_RATE = 10,
        ID_FIELD_FMIN,
        ID_FIELD_FMAX,
        ID_FIELD_LENGTH,
        ID_FIELD_NCHAN,
        ID_FIELD_NINSERTED,
        ID_FIELD_NON,
        ID_FIELD_INTERACTION,
        ID_FIELD_CUTOFF,
        ID_FIELD_SYNC,
        ID_ENVELOPE = 20,
        ID_EAS,
        ID_FREQ_SHIFT,
        ID_OK,
        ID_CANCEL,
        ID_REFUSED_TIMER,
    };
    static constexpr int kSliderCount = 10;

    // The title and style passed are replaced: the dialog always has the title
    // "Paramètres de Simulation" and a caption only (no system menu, no close
    // box). Controls show nothing meaningful until refreshControls().
    ParamDialog(wxWindow* parent, SimParams& params, wxWindowID id = wxID_ANY,
                const wxString& title = wxString(), const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxDEFAULT_DIALOG_STYLE);

    // Rewrites every control from the set: slider ranges then positions,
    // field texts (which also clears their modified state), radio selections,
    // and the enabled state of the fMin and cutoff rows, which follows EAS.
    virtual void refreshControls();

    // --- Used by the value fields ---
    wxButton* cancelButton() const { return cancelButton_; }
    // Sounds the system bell, or the hook given to setBell.
    void ringBell();
    // Replaces the system bell (tests observe it this way); empty restores it.
    void setBell(std::function<void()> bell) { bell_ = std::move(bell); }
    // A field calls this when it loses the focus. GTK names the new holder of
    // the focus only once it has it, so `apply` runs at the next idle time,
    // or earlier if a slider, radio box or "&OK" acts first (so that their
    // refresh cannot wipe the typed text before it is applied). It does not
    // run if the focus went to "&Annuler": an unfinished entry never blocks
    // cancelling. `apply` returns false when the entry was refused.
    void fieldLostFocus(std::function<bool()> apply);
    // The key filter shared by the fields: digits, '-', '.', the editing
    // shortcuts and the navigation keys pass; ',' types '.'; Ctrl+Z brings
    // back the text last shown by refreshControls. Every other character
    // rings the bell, is dropped, and turns the field's background
    // kRefusedKeyColour for kRefusedKeyMillis.
    void filterFieldKey(wxKeyEvent& event);
    static inline const wxColour kRefusedKeyColour{255, 190, 190};
    static constexpr int kRefusedKeyMillis = 1500;

    // --- Inspection (tests, screenshots) ---
    wxSlider* slider(int k) const { return sliders_[static_cast<std::size_t>(k)]; }
    wxTextCtrl* field(int k) const { return fields_[static_cast<std::size_t>(k)]; }
    wxRadioBox* envelopeBox() const { return envelopeBox_; }
    wxRadioBox* easBox() const { return easBox_; }
    wxRadioBox* freqShiftBox() const { return freqShiftBox_; }
    wxButton* okButton() const { return okButton_; }

private:
    void createControls();
    void layOut();
    void enableEasRows(bool easOn);
    bool settlePendingEntry(wxWindow* next);

    void OnSliderMoved(wxScrollEvent& event);
    void OnEnvelopeChosen(wxCommandEvent& event);
    void OnEasChosen(wxCommandEvent& event);
    void OnFreqShiftChosen(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnRefusedTimer(wxTimerEvent& event);
    void showRefusedKey(wxTextCtrl* field);
    void OnClose(wxCloseEvent& event);

    SimParams* params_;  // edited in place; not owned
    SimParams backup_;   // the set as it was when the dialog was built

    std::array<wxSlider*, kSliderCount> sliders_{};
    std::array<wxTextCtrl*, kSliderCount> fields_{};
    std::array<RealParamCtrl*, kSliderCount> realFields_{};  // null for the unsigned rows
    std::array<UIntParamCtrl*, kSliderCount> uintFields_{};  // null for the real rows
    std::vector<wxStaticText*> rowLabels_;  // label and unit of each grid row
    wxStaticLine* line_ = nullptr;
    wxRadioBox* envelopeBox_ = nullptr;
    wxRadioBox* easBox_ = nullptr;
    wxRadioBox* freqShiftBox_ = nullptr;
    wxButton* okButton_ = nullptr;
    wxButton* cancelButton_ = nullptr;

    std::function<void()> bell_;
    // The texts refreshControls last wrote, for undo.
    std::array<wxString, kSliderCount> shownText_{};
    // The field showing a refused key, and when it stops.
    wxTextCtrl* refusedField_ = nullptr;
    wxTimer refusedTimer_;
    // A field's entry waiting to learn where the focus went.
    std::function<bool()> pendingApply_;
    std::uint64_t pendingToken_ = 0;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace phonara
