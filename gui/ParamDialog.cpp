// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ParamDialog.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "gui/RealParamCtrl.h"
#include "gui/UIntParamCtrl.h"

namespace phonara {

namespace {

// Sliders hold integers: every real-to-position conversion truncates toward
// zero, for ranges and positions alike.
int toPosition(double x) { return static_cast<int>(x); }

// The interaction slider is logarithmic: 1000/6 positions per decade, from
// 0.0001 at position 0 to 100 at position 1000. Going back uses 0.006 and
// 10000 as written, so a position need not map back to the value it came
// from.
constexpr double kInteractionScale = 1000.0 / 6.0;
int interactionPosition(double value) { return toPosition((std::log10(value) + 4.0) * kInteractionScale); }
double interactionValue(int position) { return std::pow(10.0, position * 0.006) / 10000.0; }

wxString fixed(double value, int decimals) { return formatReal(value, decimals); }

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ParamDialog, wxDialog)
    EVT_COMMAND_SCROLL(ParamDialog::ID_SLIDER_RATE, ParamDialog::OnSliderMoved)
    EVT_COMMAND_SCROLL(ParamDialog::ID_SLIDER_FMIN, ParamDialog::OnSliderMoved)
    EVT_COMMAND_SCROLL(ParamDialog::ID_SLIDER_FMAX, ParamDialog::OnSliderMoved)
    EVT_COMMAND_SCROLL(ParamDialog::ID_SLIDER_LENGTH, ParamDialog::OnSliderMoved)
    EVT_COMMAND_SCROLL(ParamDialog::ID_SLIDER_NCHAN, ParamDialog::OnSliderMoved)
    EVT_COMMAND_SCROLL(ParamDialog::ID_SLIDER_NINSERTED, ParamDialog::OnSliderMoved)
    EVT_COMMAND_SCROLL(ParamDialog::ID_SLIDER_NON, ParamDialog::OnSliderMoved)
    EVT_COMMAND_SCROLL(ParamDialog::ID_SLIDER_INTERACTION, ParamDialog::OnSliderMoved)
    EVT_COMMAND_SCROLL(ParamDialog::ID_SLIDER_CUTOFF, ParamDialog::OnSliderMoved)
    EVT_COMMAND_SCROLL(ParamDialog::ID_SLIDER_SYNC, ParamDialog::OnSliderMoved)
    EVT_RADIOBOX(ParamDialog::ID_ENVELOPE, ParamDialog::OnEnvelopeChosen)
    EVT_RADIOBOX(ParamDialog::ID_EAS, ParamDialog::OnEasChosen)
    EVT_RADIOBOX(ParamDialog::ID_FREQ_SHIFT, ParamDialog::OnFreqShiftChosen)
    EVT_BUTTON(ParamDialog::ID_OK, ParamDialog::OnOK)
    EVT_BUTTON(ParamDialog::ID_CANCEL, ParamDialog::OnCancel)
    EVT_CHAR_HOOK(ParamDialog::OnCharHook)
    EVT_TIMER(ParamDialog::ID_REFUSED_TIMER, ParamDialog::OnRefusedTimer)
    EVT_CLOSE(ParamDialog::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

ParamDialog::ParamDialog(wxWindow* parent, SimParams& params, wxWindowID id, const wxString& /*title*/,
                         const wxPoint& pos, const wxSize& size, long /*style*/)
    : wxDialog(parent, id, wxString(), pos, size, wxCAPTION),
      params_(&params),
      backup_(params),
      refusedTimer_(this, ID_REFUSED_TIMER) {
    createControls();

    SetTitle(_(L"Paramètres de Simulation"));
    // Sliders 150 pixels wide, fields 60. Heights stay the toolkit's own:
    // GTK cannot draw a slider or an entry in 20 pixels. A field also widens
    // to its longest text ("10000.00"), which GTK's inner padding would
    // otherwise cut off at 60 pixels.
    for (wxSlider* s : sliders_) s->SetInitialSize(wxSize(150, wxDefaultCoord));
    for (wxTextCtrl* f : fields_) {
        const int longest = f->GetSizeFromTextSize(f->GetTextExtent(L"10000.00").x).x;
        f->SetInitialSize(wxSize(std::max(60, longest), wxDefaultCoord));
    }
    envelopeBox_->SetSelection(0);
    easBox_->SetSelection(0);
    freqShiftBox_->SetSelection(0);
    okButton_->SetDefault();

    layOut();
}

void ParamDialog::createControls() {
    struct Row {
        const wchar_t* label;
        const wchar_t* unit;
    };
    static constexpr Row kRows[] = {
        {L"fStimulation", L"pps"},
        {L"fMin", L"Hz"},
        {L"fMax", L"Hz"},
        {wxTRANSLATE(L"longueur-ic"), L"mm"},
        {wxTRANSLATE(L"n-canaux-ic"), wxTRANSLATE(L"canaux")},
        {wxTRANSLATE(L"n-insérés-ic"), wxTRANSLATE(L"canaux")},
        {L"n-of-m", wxTRANSLATE(L"canaux")},
        {L"interaction", L"mm"},
        {wxTRANSLATE(L"fréquence de coupure (EAS)"), L"Hz"},
    };
    SimParams& p = *params_;
    RealParam* const realParams[] = {&p.rate, &p.fMin, &p.fMax, &p.length_ci, nullptr,
                                     nullptr,  nullptr, &p.interact_decay, &p.cutoff_freq, &p.synchronization};
    UIntParam* const uintParams[] = {nullptr, nullptr, nullptr, nullptr, &p.n_chan_ci, &p.n_inserted_ch, &p.n_on,
                                     nullptr, nullptr, nullptr};

    auto makeRowControls = [&](int k) {
        const auto i = static_cast<std::size_t>(k);
        sliders_[i] = new wxSlider(this, ID_SLIDER_RATE + k, 0, 0, 10, wxDefaultPosition, wxDefaultSize,
                                   wxSL_HORIZONTAL);
        if (realParams[i]) {
            realFields_[i] = new RealParamCtrl(this, ID_FIELD_RATE + k, *realParams[i]);
            fields_[i] = realFields_[i];
        } else {
            uintFields_[i] = new UIntParamCtrl(this, ID_FIELD_RATE + k, *uintParams[i]);
            fields_[i] = uintFields_[i];
        }
    };

    rowLabels_.clear();
    for (int k = 0; k < 9; ++k) {
        rowLabels_.push_back(new wxStaticText(this, wxID_ANY, wxGetTranslation(kRows[k].label)));
        makeRowControls(k);
        rowLabels_.push_back(new wxStaticText(this, wxID_ANY, wxGetTranslation(kRows[k].unit)));
    }

    const wxString envelopeChoices[] = {L"Hilbert + FIR", L"Rect-LP + IIR"};
    const wxString yesNo[] = {_(L"Oui"), _(L"Non")};
    envelopeBox_ = new wxRadioBox(this, ID_ENVELOPE, _(L"Détection de l'Enveloppe"), wxDefaultPosition,
                                  wxDefaultSize, 2, envelopeChoices, 0, wxRA_SPECIFY_ROWS);
    easBox_ = new wxRadioBox(this, ID_EAS, _(L"Stimulation Electro-Acoustique (EAS)"), wxDefaultPosition,
                             wxDefaultSize, 2, yesNo, 0, wxRA_SPECIFY_ROWS);
    freqShiftBox_ = new wxRadioBox(this, ID_FREQ_SHIFT, _(L"Déplacement de Fréquences"), wxDefaultPosition,
                                   wxDefaultSize, 2, yesNo, 0, wxRA_SPECIFY_ROWS);
    line_ = new wxStaticLine(this, wxID_ANY);
    okButton_ = new wxButton(this, ID_OK, L"&OK");
    cancelButton_ = new wxButton(this, ID_CANCEL, _(L"&Annuler"));
    makeRowControls(ID_SLIDER_SYNC);
}

void ParamDialog::layOut() {
    // Alignment flags that a box sizer ignores in its own direction are left
    // out: they change nothing, and the toolkit's consistency checks refuse them.
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);

    auto* grid = new wxFlexGridSizer(9, 4, 20, 10);
    for (int k = 0; k < 9; ++k) {
        const auto i = static_cast<std::size_t>(k);
        grid->Add(rowLabels_[2 * i], 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(sliders_[i], 0, wxALL, 0);
        grid->Add(fields_[i], 0, 0);
        grid->Add(rowLabels_[2 * i + 1], 0, wxALIGN_CENTER_VERTICAL);
    }

    auto* syncBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _(L"Synchronisation"));
    auto* syncSliderColumn = new wxBoxSizer(wxVERTICAL);
    syncSliderColumn->Add(sliders_[ID_SLIDER_SYNC]);
    auto* syncEnds = new wxBoxSizer(wxHORIZONTAL);
    syncEnds->Add(new wxStaticText(this, wxID_ANY, _(L"Mauvaise")), 0, wxRIGHT, 100);
    syncEnds->Add(new wxStaticText(this, wxID_ANY, _(L"Bonne")), 0, wxEXPAND);
    syncSliderColumn->Add(syncEnds, 1, wxEXPAND);
    auto* syncFieldColumn = new wxBoxSizer(wxVERTICAL);
    syncFieldColumn->Add(fields_[ID_SLIDER_SYNC]);
    syncBox->Add(syncSliderColumn);
    syncBox->Add(syncFieldColumn);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(envelopeBox_, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    right->Add(syncBox, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    right->Add(easBox_, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    right->Add(freqShiftBox_, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    body->Add(grid, 1, wxEXPAND | wxALL, 20);
    body->Add(right, 0, wxALIGN_CENTER_VERTICAL | wxALL, 20);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(okButton_, 0, wxALL, 5);
    buttons->Add(cancelButton_, 0, wxALL, 5);

    top->Add(body, 1, wxEXPAND);
    top->Add(line_, 0, wxEXPAND);
    top->Add(buttons, 0, wxALIGN_RIGHT, 0);

    SetAutoLayout(true);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);
}

void ParamDialog::refreshControls() {
    SimParams& p = *params_;
    auto showRange = [this](int k, int lo, int hi, int position) {
        wxSlider* s = slider(k);
        s->SetRange(lo, hi);
        s->SetValue(position);
    };
    auto showText = [this](int k, const wxString& text) {
        wxTextCtrl* f = field(k);
        f->ChangeValue(text);
        f->DiscardEdits();
        shownText_[static_cast<std::size_t>(k)] = text;
    };
    auto showPlain = [&](int k, const RealParam& r, int decimals) {
        showRange(k, toPosition(r.min()), toPosition(r.max()), toPosition(r.get()));
        showText(k, fixed(r.get(), decimals));
    };
    auto showCount = [&](int k, const UIntParam& u) {
        showRange(k, static_cast<int>(u.min()), static_cast<int>(u.max()), static_cast<int>(u.get()));
        showText(k, std::to_string(u.get()));
    };

    showPlain(ID_SLIDER_RATE, p.rate, 2);
    showPlain(ID_SLIDER_FMIN, p.fMin, 1);
    showPlain(ID_SLIDER_FMAX, p.fMax, 1);
    showRange(ID_SLIDER_LENGTH, toPosition(100 * p.length_ci.min()), toPosition(100 * p.length_ci.max()),
              toPosition(100 * p.length_ci.get()));
    showText(ID_SLIDER_LENGTH, fixed(p.length_ci.get(), 2));
    showCount(ID_SLIDER_NCHAN, p.n_chan_ci);
    showCount(ID_SLIDER_NINSERTED, p.n_inserted_ch);
    showCount(ID_SLIDER_NON, p.n_on);
    showRange(ID_SLIDER_INTERACTION, 1, 1000, interactionPosition(p.interact_decay.get()));
    showText(ID_SLIDER_INTERACTION, fixed(p.interact_decay.get(), 4));
    envelopeBox_->SetSelection(static_cast<int>(p.envelopeDetection.get()));
    showRange(ID_SLIDER_SYNC, toPosition(100 * p.synchronization.min()), toPosition(100 * p.synchronization.max()),
              toPosition(100 * p.synchronization.get()));
    showText(ID_SLIDER_SYNC, fixed(p.synchronization.get(), 2));
    easBox_->SetSelection(p.eas.get() ? 0 : 1);
    enableEasRows(p.eas.get());
    showPlain(ID_SLIDER_CUTOFF, p.cutoff_freq, 1);
    freqShiftBox_->SetSelection(p.freq_shift.get() ? 0 : 1);
}

// The cutoff frequency is editable exactly when EAS is on, fMin exactly when it is off.
void ParamDialog::enableEasRows(bool easOn) {
    slider(ID_SLIDER_CUTOFF)->Enable(easOn);
    field(ID_SLIDER_CUTOFF)->Enable(easOn);
    slider(ID_SLIDER_FMIN)->Enable(!easOn);
    field(ID_SLIDER_FMIN)->Enable(!easOn);
}

void ParamDialog::ringBell() {
    if (bell_)
        bell_();
    else
        wxBell();
}

void ParamDialog::filterFieldKey(wxKeyEvent& event) {
    auto* field = dynamic_cast<wxTextCtrl*>(event.GetEventObject());
    const int code = event.GetKeyCode();
    // Editing shortcuts (select all, copy, cut, paste) are the toolkit's;
    // undo is ours, since GTK's entry has none: it brings back the text the
    // field showed before the user began editing it.
    if (event.ControlDown() || event.CmdDown()) {
        if (field && (code == 'Z' || code == 'z' || code == WXK_CONTROL_Z)) {
            const auto k = static_cast<std::size_t>(std::find(fields_.begin(), fields_.end(), field) - fields_.begin());
            if (k < fields_.size()) {
                field->ChangeValue(shownText_[k]);
                field->DiscardEdits();
                field->SetInsertionPointEnd();
            }
            return;
        }
        event.Skip();
        return;
    }
    // Navigation and the other non-character keys are no part of a number.
    if (code >= WXK_START || code == WXK_BACK || code == WXK_TAB || code == WXK_RETURN || code == WXK_DELETE ||
        code == WXK_ESCAPE) {
        event.Skip();
        return;
    }
    // The decimal comma that French users type is the decimal point.
    if (code == ',' && field) {
        field->WriteText(L".");
        field->MarkDirty();
        return;
    }
    if (code == '-' || code == '.' || (code >= '0' && code <= '9')) {
        event.Skip();
        return;
    }
    // Any other character is dropped: not skipped, the control never sees
    // it. The bell may be inaudible, so the field also shows it a moment.
    ringBell();
    if (field) showRefusedKey(field);
}

void ParamDialog::showRefusedKey(wxTextCtrl* field) {
    if (refusedField_ && refusedField_ != field) refusedField_->SetBackgroundColour(wxNullColour);
    refusedField_ = field;
    field->SetBackgroundColour(kRefusedKeyColour);
    field->Refresh();
    refusedTimer_.StartOnce(kRefusedKeyMillis);
}

void ParamDialog::OnRefusedTimer(wxTimerEvent& /*event*/) {
    if (!refusedField_) return;
    refusedField_->SetBackgroundColour(wxNullColour);
    refusedField_->Refresh();
    refusedField_ = nullptr;
}

void ParamDialog::fieldLostFocus(std::function<bool()> apply) {
    // Hidden or going away: "&OK" has already applied the entry, "&Annuler" drops it.
    if (IsBeingDeleted() || !IsShown()) return;
    pendingApply_ = std::move(apply);
    const std::uint64_t token = ++pendingToken_;
    CallAfter([this, token] {
        if (token == pendingToken_) settlePendingEntry(FindFocus());
    });
}

// Runs the entry left by a field that lost the focus to `next`; false if it was refused.
bool ParamDialog::settlePendingEntry(wxWindow* next) {
    if (!pendingApply_) return true;
    std::function<bool()> apply = std::move(pendingApply_);
    pendingApply_ = nullptr;
    if (next == cancelButton_ || IsBeingDeleted() || !IsShown()) return true;
    return apply();
}

void ParamDialog::OnSliderMoved(wxScrollEvent& event) {
    settlePendingEntry(dynamic_cast<wxWindow*>(event.GetEventObject()));
    SimParams& p = *params_;
    const int position = event.GetPosition();
    const auto count = static_cast<std::uint32_t>(position);
    // A refused value leaves the parameter as it was; the refresh redraws it.
    switch (event.GetId()) {
        case ID_SLIDER_RATE: p.rate.set(position); break;
        case ID_SLIDER_FMIN: p.fMin.set(position); break;
        case ID_SLIDER_FMAX: p.fMax.set(position); break;
        case ID_SLIDER_LENGTH: p.length_ci.set(position / 100.0); break;
        case ID_SLIDER_NCHAN: p.n_chan_ci.set(count); break;
        case ID_SLIDER_NINSERTED: p.n_inserted_ch.set(count); break;
        case ID_SLIDER_NON: p.n_on.set(count); break;
        case ID_SLIDER_INTERACTION: p.interact_decay.set(interactionValue(position)); break;
        case ID_SLIDER_CUTOFF: p.cutoff_freq.set(position); break;
        case ID_SLIDER_SYNC: p.synchronization.set(position / 100.0); break;
        default: return;
    }
    refreshControls();
}

void ParamDialog::OnEnvelopeChosen(wxCommandEvent& event) {
    settlePendingEntry(envelopeBox_);
    const int selection = event.GetSelection();
    if (selection == 0 || selection == 1) params_->envelopeDetection.set(static_cast<std::uint32_t>(selection));
}

// Radio handlers do not refresh: the fMax slider's lower end, which follows
// EAS, catches up at the next refresh.
void ParamDialog::OnEasChosen(wxCommandEvent& event) {
    settlePendingEntry(easBox_);
    const bool on = event.GetSelection() == 0;
    params_->eas.set(on);
    enableEasRows(on);
}

void ParamDialog::OnFreqShiftChosen(wxCommandEvent& event) {
    settlePendingEntry(freqShiftBox_);
    params_->freq_shift.set(event.GetSelection() == 0);
}

void ParamDialog::OnOK(wxCommandEvent& /*event*/) {
    // The entry of a field that has just lost the focus to this button, or
    // one still being typed (OK reached by a mnemonic, so the field never
    // lost the focus), is applied first. If it is refused the dialog stays
    // open on that field, as after any other refused entry; an entry refused
    // a moment ago (GTK's Enter moves the focus before it presses OK) is not
    // reported twice.
    if (!settlePendingEntry(okButton_)) return;
    wxWindow* focus = FindFocus();
    for (std::size_t k = 0; focus && k < kSliderCount; ++k) {
        if (RealParamCtrl* f = realFields_[k]; f == focus && (f->holdsRefusedEntry() || !f->applyEntry())) return;
        if (UIntParamCtrl* f = uintFields_[k]; f == focus && (f->holdsRefusedEntry() || !f->applyEntry())) return;
    }
    EndModal(wxID_OK);
}

void ParamDialog::OnCancel(wxCommandEvent& /*event*/) {
    pendingApply_ = nullptr;
    *params_ = backup_;
    EndModal(wxID_CANCEL);
}

void ParamDialog::OnCharHook(wxKeyEvent& event) {
    // Alt+F4 is swallowed: the two buttons are the only ways out.
    if (event.GetKeyCode() == WXK_F4 && event.AltDown()) return;
    event.Skip();
}

// A window manager may still offer to close a window that has no close box
// (Alt+F4 handled by the manager itself, a task-bar menu). Closing that way
// would end the dialog as cancelled yet keep the edits, so it is refused; a
// close that cannot be refused counts as cancel.
void ParamDialog::OnClose(wxCloseEvent& event) {
    if (event.CanVeto()) {
        event.Veto();
        return;
    }
    pendingApply_ = nullptr;
    *params_ = backup_;
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

}  // namespace phonara
