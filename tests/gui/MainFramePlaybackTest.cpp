// SPDX-License-Identifier: GPL-3.0-or-later
// Playback in the background and live listening, in the real window on a
// paced sound server (a private PulseAudio): a long sound really takes its
// time, so stopping in the middle and the window's responsiveness show.

#include "gui/EarsDialog.h"
#include "gui/FigureCanvas.h"
#include "gui/LiveWindow.h"
#include "gui/ViewsFrame.h"
#include "tests/gui/MainFrameTestSupport.h"
#include "tests/sound/PulseTestServer.h"

#include <wx/statusbr.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <chrono>

namespace phonara::test {
namespace {

class PacedTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (!PulseTestServer::instance().ok()) GTEST_SKIP() << "no paced sound server: " << PulseTestServer::instance().why();
        startWithHelpFile();
        makeWav(dir / "long.wav", "-r 20000 -b 16 -c 1", "synth 30 sine 440 vol 0.3");
        item = openSound(dir / "long.wav");
        ASSERT_TRUE(item.IsOk());
    }
    bool playing() const { return soundOf(item) && soundOf(item)->isPlaying(); }

    wxTreeItemId item;
};

TEST_F(PacedTest, StopEndsALongSoundAtOnceAndTheWindowAnswersMeanwhile)
{
    const auto start = std::chrono::steady_clock::now();
    click(control(MainFrame::ID_PLAY));
    ASSERT_TRUE(pumpUntil([&] { return playing(); }, 3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));  // not the sound's 30 s
    EXPECT_FALSE(control(MainFrame::ID_PLAY)->IsEnabled());
    EXPECT_FALSE(control(MainFrame::ID_RECORD)->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_STOP)->IsEnabled());

    // Events are handled while it plays: a queued call, a click on the tree.
    bool called = false;
    frame->CallAfter([&] { called = true; });
    EXPECT_TRUE(pumpUntil([&] { return called; }, 1000));
    clickItem(unprocessedBranch());
    EXPECT_EQ(selection(), unprocessedBranch());
    EXPECT_TRUE(control(MainFrame::ID_STOP)->IsEnabled());  // still within reach
    pump(500);
    EXPECT_TRUE(playing());
    EXPECT_GT(soundOf(item)->playedSeconds(), 0.0);
    // The main window shows where the playback is.
    const wxString position = frame->GetStatusBar()->GetStatusText(0);
    EXPECT_TRUE(position.StartsWith(L"Lecture : ") && position.EndsWith(L" / 30,0 s")) << position;

    click(control(MainFrame::ID_STOP));
    EXPECT_FALSE(playing());  // at once: no waiting for the end
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"");
    EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());
    clickItem(item);
    EXPECT_TRUE(control(MainFrame::ID_PLAY)->IsEnabled());
    EXPECT_EQ(soundOf(item)->getState(), SoundState::Loaded);
}

TEST_F(PacedTest, TheViewsWindowFollowsThePlaybackWithItsCursor)
{
    pressKey('I', wxMOD_CONTROL);
    ASSERT_TRUE(pumpUntil([&] { return frame->viewsWindow() && frame->viewsWindow()->upToDate() &&
                                       frame->viewsWindow()->canvas()->views(); },
                          10000));
    const FigureCanvas* canvas = frame->viewsWindow()->canvas();
    EXPECT_FALSE(canvas->cursor());

    // Beside the main window, so that the clicks reach its buttons.
    const wxRect main = frame->GetScreenRect();
    frame->viewsWindow()->SetSize(main.GetRight() + 10, main.y, 600, 400);
    pump(100);

    click(control(MainFrame::ID_PLAY));
    ASSERT_TRUE(pumpUntil([&] { return canvas->cursor() && *canvas->cursor() > 0.0; }, 3000));
    const double first = *canvas->cursor();
    ASSERT_TRUE(pumpUntil([&] { return canvas->cursor() && *canvas->cursor() > first + 0.2; }, 3000));
    EXPECT_LT(*canvas->cursor(), 30.0);

    // Another sound selected: its pictures have no cursor; back again, it has.
    clickItem(unprocessedBranch());
    pump(200);
    EXPECT_FALSE(canvas->cursor());
    clickItem(item);
    EXPECT_TRUE(pumpUntil([&] { return canvas->cursor().has_value(); }, 3000));

    click(control(MainFrame::ID_STOP));
    pump(100);
    EXPECT_FALSE(canvas->cursor());
}

TEST_F(PacedTest, ClosingThePlayingSoundStopsItFirst)
{
    click(control(MainFrame::ID_PLAY));
    ASSERT_TRUE(pumpUntil([&] { return playing(); }, 3000));
    ASSERT_TRUE(menuCommand(wxID_CLOSE));  // a loaded sound closes without a question
    EXPECT_TRUE(childrenOf(unprocessedBranch()).empty());
    pump(200);
    EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());
    EXPECT_FALSE(control(MainFrame::ID_STOP)->IsEnabled());
}

wxWindow* liveWindow()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<LiveWindow*>(w) && !w->IsBeingDeleted()) return w;
    return nullptr;
}

TEST_F(PacedTest, LiveListeningStartsStopsAndKeepsWhatTheMicrophoneHeard)
{
    // A microphone that hears something all along, as a real one does.
    makeWav(dir / "voice.wav", "-r 16000 -b 16 -c 1", "synth 20 sawtooth 150 tremolo 2 80 vol 0.3");
    const pid_t microphone = PulseTestServer::instance().playIntoMicrophone((dir / "voice.wav").string());

    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));  // its status bar shows the listening too
    ASSERT_NE(frame->viewsWindow(), nullptr);
    wxStatusBar* viewsStatus = frame->viewsWindow()->GetStatusBar();
    dialogs.expect(pressButton(wxID_OK));  // the devices: the system's defaults
    ASSERT_TRUE(menuCommand(MainFrame::ID_LIVE));
    EXPECT_EQ(dialogs.pendingAnswers(), 0u);
    EXPECT_EQ(dialogs.unexpected, 0);
    ASSERT_NE(liveWindow(), nullptr);
    pump(2500);
    const wxString line = viewsStatus->GetStatusText(2);
    EXPECT_TRUE(line.StartsWith(L"Direct : entrée ")) << line;
    EXPECT_TRUE(line.Contains(L", latence ") && line.Contains(L" ms, coupures ")) << line;
    EXPECT_FALSE(line.Contains(L"entrée -∞ dB")) << "the microphone hears a voice: " << line;

    wxWindow* keep = liveWindow()->FindWindow(LiveWindow::ID_KEEP);
    ASSERT_NE(keep, nullptr);
    click(keep);
    pump(200);
    const std::vector<wxTreeItemId> sounds = childrenOf(unprocessedBranch());
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(label(sounds[1]), L"record0.wav*");
    ASSERT_NE(soundOf(sounds[1])->signal(), nullptr);
    EXPECT_GT(soundOf(sounds[1])->signal()->length(), 2000u);
    EXPECT_EQ(soundOf(sounds[1])->getState(), SoundState::Recorded);

    // The same command stops it (the button beside record does the same).
    ASSERT_TRUE(menuCommand(MainFrame::ID_LIVE));
    EXPECT_TRUE(pumpUntil([] { return liveWindow() == nullptr; }, 2000));
    EXPECT_EQ(viewsStatus->GetStatusText(2), L"");
    PulseTestServer::finish(microphone);
}

TEST_F(PacedTest, EarsChangedDuringLiveListeningAreHeardAtOnceWithoutAQuestion)
{
    makeWav(dir / "voice.wav", "-r 16000 -b 16 -c 1", "synth 20 sawtooth 150 tremolo 2 80 vol 0.3");
    const pid_t microphone = PulseTestServer::instance().playIntoMicrophone((dir / "voice.wav").string());
    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));  // its status bar shows the output's level
    wxStatusBar* viewsStatus = frame->viewsWindow()->GetStatusBar();
    dialogs.expect(pressButton(wxID_OK));
    ASSERT_TRUE(menuCommand(MainFrame::ID_LIVE));
    auto* live = dynamic_cast<LiveWindow*>(liveWindow());
    ASSERT_NE(live, nullptr);
    wxWindow* earsLine = live->FindWindow(LiveWindow::ID_EARS_LINE);
    ASSERT_NE(earsLine, nullptr);
    EXPECT_FALSE(earsLine->IsShown());  // one implant, one channel

    // Two ears to two ears is a crossfade; one channel to two ears and back
    // a restart: each time the listening goes on, with no box to answer.
    const struct {
        const char* preset;
        const wchar_t* line;  // empty: hidden
    } cases[] = {{"bimodal", L"Deux oreilles (bimodal), en stéréo : gauche et droite."},
                 {"bilatéral", L"Deux oreilles (bilatéral), en stéréo : gauche et droite."},
                 {"unilatéral", L""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        const std::string preset = c.preset;
        dialogs.expect([preset](wxDialog& shown) {
            dynamic_cast<EarsDialog&>(shown).choosePreset(preset);
            return wxID_OK;
        });
        ASSERT_TRUE(menuCommand(MainFrame::ID_EARS));
        EXPECT_EQ(dialogs.pendingAnswers(), 0u);
        EXPECT_EQ(dialogs.unexpected, 0);
        ASSERT_EQ(liveWindow(), live);
        EXPECT_TRUE(live->listening());
        EXPECT_EQ(earsLine->IsShown(), *c.line != 0);
        if (*c.line) {
            EXPECT_EQ(earsLine->GetLabel(), c.line);
        }
        pump(1500);
        const wxString line = viewsStatus->GetStatusText(2);
        EXPECT_TRUE(line.StartsWith(L"Direct : entrée ")) << line;
        EXPECT_FALSE(line.Contains(L"sortie -∞ dB")) << "the new ears are heard: " << line;
    }
    ASSERT_TRUE(menuCommand(MainFrame::ID_LIVE));
    EXPECT_TRUE(pumpUntil([] { return liveWindow() == nullptr; }, 2000));
    PulseTestServer::finish(microphone);
}

}  // namespace
}  // namespace phonara::test
