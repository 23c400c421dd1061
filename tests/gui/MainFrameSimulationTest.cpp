// SPDX-License-Identifier: GPL-3.0-or-later
// A simulation in the real window runs behind its progress window: "Annuler"
// leaves the tree and the noise generator as they were, and what is clicked
// or typed on the main window meanwhile is not carried out afterwards.

#include "tests/gui/MainFrameTestSupport.h"

#include "dsp/NoiseGenerator.h"
#include "gui/SimulationRun.h"

#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include <functional>
#include <vector>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

// Runs `action` once on the GUI thread, inside the simulation's own event
// loop, as soon as its progress window is up.
class WhileSimulating : public wxTimer {
public:
    explicit WhileSimulating(std::function<void(wxWindow&)> action) : action_(std::move(action)) {}
    bool ran = false;

protected:
    void Notify() override
    {
        if (ran) return;
        for (wxWindow* window : wxTopLevelWindows)
            if (window->IsShown() && window->GetLabel() == SimulationRun::kTitle) {
                ran = true;
                Stop();
                action_(*window);
                return;
            }
    }

private:
    std::function<void(wxWindow&)> action_;
};

class SimulationRunTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        startWithHelpFile();
    }

    // Every label of the tree, depth first.
    std::vector<wxString> treeLabels() const
    {
        std::vector<wxString> labels;
        std::function<void(const wxTreeItemId&)> visit = [&](const wxTreeItemId& item) {
            labels.push_back(label(item));
            for (const wxTreeItemId& child : childrenOf(item)) visit(child);
        };
        visit(tree()->GetRootItem());
        return labels;
    }
};

TEST_F(SimulationRunTest, CancelLeavesTheTreeAndTheNoiseAsTheyWere)
{
    const fs::path voix = dir / "voix.wav";
    // Long enough that the run is still going when it is cancelled, even
    // on a quiet machine where the engine runs hundreds of times faster
    // than real time.
    makeWav(voix, "-r 20000 -b 16 -c 1", "synth 600 sine 200-3000 vol 0.5");
    const wxTreeItemId opened = openSound(voix);
    ASSERT_TRUE(opened.IsOk());
    const std::vector<wxString> before = treeLabels();
    NoiseGenerator noiseBefore = NoiseGenerator::shared();

    // "Annuler" clicked, or Escape pressed on the progress window.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Annuler");
        WhileSimulating during([&](wxWindow& progress) {
            EXPECT_FALSE(frame->IsEnabled());
            pump(200);  // a moment, as a user would take
            if (escape) {
                // The keyboard is the progress window's: its focus is inside
                // it, and Escape there stops the run. (Without a window
                // manager the X server's own focus cannot be relied on, so
                // the key goes to the focused window as the toolkit sends it.)
                wxWindow* focus = wxWindow::FindFocus();
                ASSERT_TRUE(focus && wxGetTopLevelParent(focus) == &progress);
                wxKeyEvent key(wxEVT_CHAR_HOOK);
                key.m_keyCode = WXK_ESCAPE;
                key.SetEventObject(focus);
                focus->ProcessWindowEvent(key);
            } else {
                click(wxWindow::FindWindowById(wxID_CANCEL, &progress));
            }
        });
        during.Start(5);
        click(control(MainFrame::ID_SIMULATE));
        ASSERT_TRUE(pumpUntil([&] { return frame->IsEnabled(); }, 30000));
        pump(200);

        EXPECT_TRUE(during.ran);
        EXPECT_EQ(treeLabels(), before);
        EXPECT_EQ(selection(), opened);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Traitement du son annulé.");
        NoiseGenerator noiseAfter = NoiseGenerator::shared();
        NoiseGenerator expected = noiseBefore;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(noiseAfter.gaussian(), expected.gaussian());
        for (wxWindow* window : wxTopLevelWindows)
            EXPECT_FALSE(window->IsShown() && window->GetLabel() == SimulationRun::kTitle);
    }

    // The next run is the first result of this sound.
    EXPECT_EQ(label(simulateSelected()), wxString::FromUTF8((dir / "voix_cis0.wav").string()) + L"*");
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(SimulationRunTest, InputDuringARunIsNotCarriedOutAfterIt)
{
    const fs::path voix = dir / "voix.wav";
    makeWav(voix, "-r 20000 -b 16 -c 1", "synth 20 sine 200-3000 vol 0.5");
    const wxTreeItemId opened = openSound(voix);
    ASSERT_TRUE(opened.IsOk());
    const std::size_t dialogsBefore = dialogs.seen.size();

    // A second click on the simulation button, a click on the source sound,
    // Return and the close shortcut, all while the first run goes on.
    WhileSimulating during([&](wxWindow&) {
        click(control(MainFrame::ID_SIMULATE));
        tree()->EnsureVisible(opened);
        wxRect rect;
        if (tree()->GetBoundingRect(opened, rect, true))
            clickAt(tree()->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)));
        pressKey(WXK_RETURN);
        pressKey('W', wxMOD_CONTROL);
        pump(300);
    });
    during.Start(5);
    click(control(MainFrame::ID_SIMULATE));
    ASSERT_TRUE(pumpUntil([&] { return !childrenOf(processedBranch()).empty() && frame->IsEnabled(); }, 30000));
    pump(1000);

    EXPECT_TRUE(during.ran);
    const std::vector<wxTreeItemId> results = childrenOf(processedBranch());
    ASSERT_EQ(results.size(), 1u);  // simulated once
    EXPECT_EQ(childrenOf(unprocessedBranch()).size(), 1u);
    EXPECT_EQ(selection(), results[0]);  // the click on the source was dropped
    EXPECT_EQ(dialogs.seen.size(), dialogsBefore);  // nothing asked to close anything
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Traitement du son terminé.");
    EXPECT_EQ(dialogs.unexpected, 0);
}

}  // namespace
}  // namespace phonara::test
