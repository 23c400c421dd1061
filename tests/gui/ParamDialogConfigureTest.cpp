// SPDX-License-Identifier: GPL-3.0-or-later
// The configure-parameters command of the main window: the real parameter
// dialog on the program's own parameters, then the selection rule.

#include "gui/FigureCanvas.h"
#include "gui/ParamDialog.h"
#include "gui/ViewsFrame.h"
#include "tests/gui/MainFrameTestSupport.h"

#include <wx/button.h>
#include <wx/slider.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

class ConfigureTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        startWithHelpFile();
    }

    fs::path makeSound(const std::string& name)
    {
        const fs::path file = dir / name;
        makeWav(file, "-r 20000 -b 16 -c 1", "synth 0.2 sine 300");
        return file;
    }

    // Runs the command through Ctrl+P; the dialog is shown for real, and
    // `script` acts in it once it is up, ending with a click on one of its buttons.
    void configure(std::function<void(ParamDialog&)> script)
    {
        bool ran = false;
        dialogs.expect([this, &ran, script](wxDialog& shown) {
            auto& dialog = dynamic_cast<ParamDialog&>(shown);
            EXPECT_EQ(dialog.GetParent(), frame);
            EXPECT_EQ(dialog.GetTitle(), wxString(L"Paramètres de Simulation"));
            EXPECT_EQ(dialog.field(0)->GetValue(), "1800.00") << "refreshed before it is shown";
            const wxPoint dialogCentre = dialog.GetScreenRect().GetPosition() + dialog.GetSize() / 2;
            const wxPoint frameCentre = frame->GetScreenRect().GetPosition() + frame->GetSize() / 2;
            EXPECT_LE(std::abs(dialogCentre.x - frameCentre.x), 2);
            EXPECT_LE(std::abs(dialogCentre.y - frameCentre.y), 2);
            dialog.CallAfter([&dialog, &ran, script] {
                pump(200);
                script(dialog);
                ran = true;
            });
            return int(wxID_NONE);  // show it
        });
        pressKey('P', wxMOD_CONTROL);
        EXPECT_TRUE(pumpUntil([&] { return ran; }, 10000));
        pump(200);
        EXPECT_EQ(dialogs.pendingAnswers(), 0u);
        EXPECT_EQ(dialogs.unexpected, 0);
    }

    static void lowerChannelsTo8(ParamDialog& dialog)
    {
        wxSlider* channels = dialog.slider(ParamDialog::ID_SLIDER_NCHAN);
        channels->SetValue(8);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, channels->GetId(), 8, wxHORIZONTAL);
        event.SetEventObject(channels);
        channels->ProcessWindowEvent(event);
        EXPECT_EQ(dialog.field(ParamDialog::ID_SLIDER_NON)->GetValue(), "8");
    }

    // The channel line of the summary of a sound simulated now.
    wxString channelSummaryOfANewSimulation(const wxTreeItemId& sound)
    {
        clickItem(sound);
        const wxTreeItemId result = simulateSelected();
        const std::vector<wxTreeItemId> lines = childrenOf(result);
        return lines.size() >= 3 ? label(lines[2]) : wxString();
    }

    bool soundCommandsEnabled() const
    {
        return control(MainFrame::ID_SIMULATE)->IsEnabled() && menuEnabled(wxID_SAVE);
    }
};

TEST_F(ConfigureTest, OkChangesTheParametersTheNextSimulationUses)
{
    const wxTreeItemId sound = openSound(makeSound("voix.wav"));
    configure([](ParamDialog& dialog) {
        lowerChannelsTo8(dialog);
        click(dialog.okButton());
    });
    EXPECT_EQ(channelSummaryOfANewSimulation(sound), wxString(L"n-canaux-ic = 8; n-insérés-ic = 8; n-of-m = 8"));
}

TEST_F(ConfigureTest, CancelLeavesTheParametersAsTheyWere)
{
    const wxTreeItemId sound = openSound(makeSound("voix.wav"));
    configure([](ParamDialog& dialog) {
        lowerChannelsTo8(dialog);
        click(dialog.cancelButton());
    });
    EXPECT_EQ(channelSummaryOfANewSimulation(sound), wxString(L"n-canaux-ic = 12; n-insérés-ic = 12; n-of-m = 12"));
}

TEST_F(ConfigureTest, AfterwardsTheLastUnprocessedSoundIsSelected)
{
    openSound(makeSound("a.wav"));
    const wxTreeItemId last = openSound(makeSound("b.wav"));
    clickItem(simulateSelected());  // a processed sound selected
    clickItem(unprocessedBranch());  // then a branch: the sound commands go off
    EXPECT_FALSE(soundCommandsEnabled());

    configure([](ParamDialog& dialog) { click(dialog.okButton()); });
    EXPECT_EQ(selection(), last);
    EXPECT_TRUE(soundCommandsEnabled());
}

TEST_F(ConfigureTest, TheNewSelectionIsNamedAndTheViewsKeepTheUsersChoice)
{
    const wxTreeItemId chosen = openSound(makeSound("a.wav"));
    const wxTreeItemId last = openSound(makeSound("b.wav"));
    clickItem(chosen);
    pressKey('I', wxMOD_CONTROL);
    ASSERT_TRUE(pumpUntil([&] { return frame->viewsWindow() && frame->viewsWindow()->IsShown(); }, 3000));
    ViewsFrame* views = frame->viewsWindow();
    const auto shownName = [&]() -> std::string {
        EXPECT_TRUE(pumpUntil([&] { return views->upToDate(); }, 10000));
        pump(50);
        return views->canvas()->views() ? views->canvas()->views()->name : std::string();
    };
    ASSERT_EQ(shownName(), "a.wav");
    frame->Raise();
    pump(200);

    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Annuler");
        clickItem(chosen);
        configure([ok](ParamDialog& dialog) { click(ok ? dialog.okButton() : dialog.cancelButton()); });
        EXPECT_EQ(selection(), last);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Son sélectionné pour la simulation : b.wav");
        EXPECT_EQ(shownName(), "a.wav");
        EXPECT_EQ(views->GetTitle(), L"Vues : a.wav");
    }
    // The user's next choice is followed again.
    clickItem(chosen);
    clickItem(last);
    EXPECT_EQ(shownName(), "b.wav");
}

TEST_F(ConfigureTest, AfterwardsNothingIsSelectedWhenNoSoundIsOpen)
{
    clickItem(processedBranch());
    configure([](ParamDialog& dialog) { click(dialog.cancelButton()); });
    // The selection is cleared; GTK's tree (the toolkit's generic one) then
    // selects its root by itself at idle time. Either way no sound is selected.
    EXPECT_NE(selection(), processedBranch());
    EXPECT_EQ(soundOf(selection()), nullptr);
    EXPECT_FALSE(soundCommandsEnabled());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Aucun son à simuler : ouvrez ou enregistrez un son.");
}

}  // namespace
}  // namespace phonara::test
