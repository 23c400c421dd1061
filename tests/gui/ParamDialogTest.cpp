// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter dialog with a real set: display, sliders, radio boxes, the
// two buttons and the close guard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui/ParamDialog.h"
#include "tests/gui/ParamDialogTestApp.h"

namespace phonara {
namespace {

using test::clickOn;
using test::runModal;

enum Row { Rate = 0, FMin, FMax, Length, NChan, NInserted, NOn, Interaction, Cutoff, Sync };

// Every value of a set, in the order of the parameter file.
std::vector<double> valuesOf(const SimParams& p) {
    return {p.rate.get(),          p.fMin.get(),
            p.fMax.get(),          p.length_ci.get(),
            double(p.n_chan_ci.get()), double(p.n_inserted_ch.get()),
            double(p.n_on.get()),  p.interact_decay.get(),
            double(p.envelopeDetection.get()), p.synchronization.get(),
            double(p.eas.get()),   p.cutoff_freq.get(),
            double(p.freq_shift.get())};
}

struct ParamDialogTest : ::testing::Test {
    SimParams params;
    ParamDialog* dialog = nullptr;

    void SetUp() override {
        test::clearMessages();
        // The dialog imposes its own title and caption-only style.
        dialog = new ParamDialog(nullptr, params, wxID_ANY, "autre titre", wxDefaultPosition, wxDefaultSize,
                                 wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
        dialog->Centre(wxBOTH);
        dialog->refreshControls();
    }
    void TearDown() override { dialog->Destroy(); }

    // What the toolkit sends for each step of a drag.
    void moveSlider(int k, int position) {
        wxSlider* s = dialog->slider(k);
        s->SetValue(position);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, s->GetId(), position, wxHORIZONTAL);
        event.SetEventObject(s);
        s->ProcessWindowEvent(event);
    }
    void choose(wxRadioBox* box, int selection) {
        box->SetSelection(selection);
        wxCommandEvent event(wxEVT_RADIOBOX, box->GetId());
        event.SetInt(selection);
        event.SetEventObject(box);
        box->ProcessWindowEvent(event);
    }
    wxString text(int k) const { return dialog->field(k)->GetValue(); }
};

// A child of the dialog as the table below names it: its kind, id and text.
std::string describe(wxWindow* w) {
    const char* kind = dynamic_cast<wxSlider*>(w)      ? "slider"
                       : dynamic_cast<wxTextCtrl*>(w)  ? "field"
                       : dynamic_cast<wxRadioBox*>(w)  ? "radio"
                       : dynamic_cast<wxButton*>(w)    ? "button"
                       : dynamic_cast<wxStaticBox*>(w) ? "box"
                       : dynamic_cast<wxStaticLine*>(w) ? "line"
                       : dynamic_cast<wxStaticText*>(w) ? "label"
                                                         : "other";
    std::string text;
    if (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxButton*>(w) || dynamic_cast<wxRadioBox*>(w) ||
        dynamic_cast<wxStaticBox*>(w))
        text = std::string(w->GetLabel().utf8_str());
    return std::string(kind) + " " + std::to_string(w->GetId() < 0 ? -1 : w->GetId()) +
           (text.empty() ? "" : " " + text);
}

TEST_F(ParamDialogTest, ChildrenInCreationOrderWithTheirIdsAndTexts) {
    std::vector<std::string> expected;
    const char* rows[][2] = {{"fStimulation", "pps"}, {"fMin", "Hz"},          {"fMax", "Hz"},
                             {"longueur-ic", "mm"},   {"n-canaux-ic", "canaux"}, {"n-insérés-ic", "canaux"},
                             {"n-of-m", "canaux"},    {"interaction", "mm"},     {"fréquence de coupure (EAS)", "Hz"}};
    for (int r = 0; r < 9; ++r) {
        expected.push_back(std::string("label -1 ") + rows[r][0]);
        expected.push_back("slider " + std::to_string(r));
        expected.push_back("field " + std::to_string(10 + r));
        expected.push_back(std::string("label -1 ") + rows[r][1]);
    }
    for (const char* line : {"radio 20 Détection de l'Enveloppe", "radio 21 Stimulation Electro-Acoustique (EAS)",
                             "radio 22 Déplacement de Fréquences", "line -1", "button 23 &OK", "button 24 &Annuler",
                             "slider 9", "field 19", "box -1 Synchronisation", "label -1 Mauvaise",
                             "label -1 Bonne"})
        expected.push_back(line);
    std::vector<std::string> children;
    for (wxWindow* child : dialog->GetChildren()) children.push_back(describe(child));
    EXPECT_EQ(children, expected);
}

TEST_F(ParamDialogTest, DefaultSetIsShownInEveryControl) {
    EXPECT_EQ(dialog->GetTitle(), wxString(L"Paramètres de Simulation"));
    EXPECT_TRUE(dialog->HasFlag(wxCAPTION));
    EXPECT_FALSE(dialog->HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(dialog->HasFlag(wxSYSTEM_MENU));
    EXPECT_FALSE(dialog->HasFlag(wxRESIZE_BORDER));

    const char* texts[] = {"1800.00", "300.0", "8500.0", "30.00", "12", "12", "12", "2.0000", "2000.0", "1.00"};
    struct Slider {
        int min, max, position;
    } const sliders[] = {{10, 10000, 1800}, {20, 5000, 300}, {500, 10000, 8500}, {100, 3000, 3000}, {1, 50, 12},
                         {1, 12, 12},       {1, 12, 12},     {1, 1000, 716},     {20, 5000, 2000}, {0, 100, 100}};
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(text(k), texts[k]);
        EXPECT_FALSE(dialog->field(k)->IsModified());
        EXPECT_EQ(dialog->slider(k)->GetMin(), sliders[k].min);
        EXPECT_EQ(dialog->slider(k)->GetMax(), sliders[k].max);
        EXPECT_EQ(dialog->slider(k)->GetValue(), sliders[k].position);
    }
    EXPECT_EQ(dialog->envelopeBox()->GetStringSelection(), "Hilbert + FIR");
    EXPECT_EQ(dialog->easBox()->GetStringSelection(), "Non");
    EXPECT_EQ(dialog->freqShiftBox()->GetStringSelection(), "Non");
    EXPECT_FALSE(dialog->slider(Cutoff)->IsEnabled());
    EXPECT_FALSE(dialog->field(Cutoff)->IsEnabled());
    EXPECT_TRUE(dialog->slider(FMin)->IsEnabled());
    EXPECT_TRUE(dialog->field(FMin)->IsEnabled());
    EXPECT_EQ(dialog->okButton()->GetLabel(), "&OK");
    EXPECT_EQ(dialog->cancelButton()->GetLabel(), "&Annuler");
}

TEST_F(ParamDialogTest, SliderPositionsMapToValues) {
    struct Case {
        int slider, position;
        const char* shown;
    } const cases[] = {
        {Rate, 2500, "2500.00"},
        {FMax, 9000, "9000.0"},
        {Length, 2550, "25.50"},
        {Length, 101, "1.01"},
        {Interaction, 500, "0.1000"},
        {Interaction, 1000, "100.0000"},
        // 2 is shown at 716, which maps back to 10^4.296 / 10000, not to 2.
        {Interaction, 716, "1.9770"},
        {Interaction, 1, "0.0001"},
        {Sync, 37, "0.37"},
        {Sync, 0, "0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        moveSlider(c.slider, c.position);
        EXPECT_EQ(text(c.slider), c.shown);
    }
    EXPECT_EQ(params.length_ci.get(), 1.01);
    moveSlider(Length, 2550);
    EXPECT_EQ(params.length_ci.get(), 25.5);
    moveSlider(Interaction, 500);
    EXPECT_EQ(params.interact_decay.get(), 0.1);
    EXPECT_EQ(params.synchronization.get(), 0);

    // Real-to-position conversions truncate: 0.29 × 100 is 28.999…
    params.synchronization.set(0.29);
    params.interact_decay.set(0.0001);
    dialog->refreshControls();
    EXPECT_EQ(dialog->slider(Sync)->GetValue(), 28);
    EXPECT_EQ(text(Sync), "0.29");
    EXPECT_EQ(dialog->slider(Interaction)->GetValue(), 1) << "the slider alone cannot reach 0.0001";
    EXPECT_EQ(text(Interaction), "0.0001");
}

TEST_F(ParamDialogTest, ChannelSliderPullsTheRowsBelowIt) {
    moveSlider(NChan, 8);
    EXPECT_EQ(text(NChan), "8");
    EXPECT_EQ(text(NInserted), "8");
    EXPECT_EQ(text(NOn), "8");
    EXPECT_EQ(dialog->slider(NInserted)->GetMax(), 8);
    EXPECT_EQ(dialog->slider(NOn)->GetMax(), 8);

    moveSlider(NChan, 20);  // raising never raises the rows below
    EXPECT_EQ(text(NInserted), "8");
    EXPECT_EQ(dialog->slider(NInserted)->GetMax(), 20);
    EXPECT_EQ(dialog->slider(NOn)->GetMax(), 8);

    moveSlider(NOn, 12);  // above n-insérés-ic: refused and redrawn
    EXPECT_EQ(params.n_on.get(), 8u);
    EXPECT_EQ(text(NOn), "8");
}

// The same through the keyboard on the real slider, down to a single channel.
TEST_F(ParamDialogTest, ChannelSliderMovedWithTheKeyboard) {
    runModal(*dialog, [&] {
        clickOn(dialog->field(NChan));
        dialog->slider(NChan)->SetFocus();
        test::pump();
        test::pressKey(WXK_HOME);
        EXPECT_EQ(params.n_chan_ci.get(), 1u);
        EXPECT_EQ(text(NInserted), "1");
        EXPECT_EQ(text(NOn), "1");
        test::pressKey(WXK_END);
        EXPECT_EQ(params.n_chan_ci.get(), 50u);
        EXPECT_EQ(text(NInserted), "1");
        EXPECT_EQ(dialog->slider(NInserted)->GetMax(), 50);
        clickOn(dialog->okButton());
    });
}

TEST_F(ParamDialogTest, EasChoiceSwitchesTheEditableRows) {
    choose(dialog->easBox(), 0);  // "Oui"
    EXPECT_TRUE(params.eas.get());
    EXPECT_TRUE(dialog->slider(Cutoff)->IsEnabled());
    EXPECT_TRUE(dialog->field(Cutoff)->IsEnabled());
    EXPECT_FALSE(dialog->slider(FMin)->IsEnabled());
    EXPECT_FALSE(dialog->field(FMin)->IsEnabled());
    // The fMax slider's floor follows the cutoff only at the next refresh.
    EXPECT_EQ(dialog->slider(FMax)->GetMin(), 500);
    moveSlider(Length, 2000);
    EXPECT_EQ(dialog->slider(FMax)->GetMin(), 2000);

    // With EAS on, raising the cutoff above fMax raises fMax.
    moveSlider(FMax, 3000);
    EXPECT_EQ(params.fMax.get(), 3000);
    moveSlider(Cutoff, 4500);
    EXPECT_EQ(text(FMax), "4500.0");
    EXPECT_EQ(dialog->slider(FMax)->GetMin(), 4500);

    choose(dialog->easBox(), 1);  // "Non"
    EXPECT_FALSE(params.eas.get());
    EXPECT_FALSE(dialog->slider(Cutoff)->IsEnabled());
    EXPECT_FALSE(dialog->field(Cutoff)->IsEnabled());
    EXPECT_TRUE(dialog->slider(FMin)->IsEnabled());
    EXPECT_TRUE(dialog->field(FMin)->IsEnabled());
    moveSlider(Length, 3000);
    EXPECT_EQ(dialog->slider(FMax)->GetMin(), 500);
}

TEST_F(ParamDialogTest, EnvelopeAndFrequencyShiftChoices) {
    choose(dialog->envelopeBox(), 1);
    EXPECT_EQ(params.envelopeDetection.get(), 1u);
    choose(dialog->envelopeBox(), 0);
    EXPECT_EQ(params.envelopeDetection.get(), 0u);
    choose(dialog->freqShiftBox(), 0);
    EXPECT_TRUE(params.freq_shift.get());
    choose(dialog->freqShiftBox(), 1);
    EXPECT_FALSE(params.freq_shift.get());

    params.envelopeDetection.set(1);
    params.eas.set(true);
    params.freq_shift.set(true);
    dialog->refreshControls();
    EXPECT_EQ(dialog->envelopeBox()->GetStringSelection(), "Rect-LP + IIR");
    EXPECT_EQ(dialog->easBox()->GetStringSelection(), "Oui");
    EXPECT_EQ(dialog->freqShiftBox()->GetStringSelection(), "Oui");
    EXPECT_TRUE(dialog->slider(Cutoff)->IsEnabled());
    EXPECT_FALSE(dialog->field(FMin)->IsEnabled());
}

// Sliders, radio boxes and a typed entry: a change of every kind.
void changeEverything(ParamDialogTest& t) {
    t.moveSlider(NChan, 8);
    t.moveSlider(Length, 2550);
    t.moveSlider(Sync, 40);
    t.choose(t.dialog->envelopeBox(), 1);
    t.choose(t.dialog->easBox(), 0);
    t.moveSlider(Cutoff, 4000);
    t.choose(t.dialog->freqShiftBox(), 0);
    test::focusAndSelectAll(t.dialog->field(Rate));
    test::typeText("2000");
    clickOn(t.dialog->field(Interaction));
    EXPECT_EQ(t.params.rate.get(), 2000);
}

TEST_F(ParamDialogTest, OkKeepsEveryChange) {
    std::vector<double> shown;
    const int result = runModal(*dialog, [&] {
        changeEverything(*this);
        shown = valuesOf(params);
        clickOn(dialog->okButton());
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(valuesOf(params), shown);
    EXPECT_NE(valuesOf(params), valuesOf(SimParams()));
}

TEST_F(ParamDialogTest, CancelRestoresEveryValue) {
    const int result = runModal(*dialog, [&] {
        changeEverything(*this);
        clickOn(dialog->cancelButton());
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(valuesOf(params), valuesOf(SimParams()));
    // The restored set still obeys its own rules.
    EXPECT_FALSE(params.n_inserted_ch.set(13));
    EXPECT_EQ(params.fMax.min(), 500);
}

// Alt+F4, Escape and a window manager's close request leave the dialog open.
TEST_F(ParamDialogTest, OnlyTheTwoButtonsCloseTheDialog) {
    int keysSeenByField = 0;
    dialog->field(Rate)->Bind(wxEVT_KEY_DOWN, [&](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_F4) ++keysSeenByField;
        e.Skip();
    });
    const int result = runModal(*dialog, [&] {
        clickOn(dialog->field(Rate));
        test::pressKey(WXK_F4, wxMOD_ALT);
        EXPECT_TRUE(dialog->IsModal());
        EXPECT_EQ(keysSeenByField, 0) << "Alt+F4 is swallowed before any control sees it";
        test::pressKey(WXK_ESCAPE);
        EXPECT_TRUE(dialog->IsModal());
        EXPECT_FALSE(dialog->Close());
        test::pump();
        EXPECT_TRUE(dialog->IsModal());
        // Other keys still reach the controls.
        test::focusAndSelectAll(dialog->field(Rate));
        test::typeText("1900");
        EXPECT_EQ(dialog->field(Rate)->GetValue(), "1900");
    });
    EXPECT_EQ(result, wxID_ABORT) << "still open when the script ended";
    EXPECT_TRUE(test::shownMessages().empty());
}

}  // namespace
}  // namespace phonara
