// SPDX-License-Identifier: GPL-3.0-or-later
// Recording from the (test) sound card: the controls while recording, the
// 10-second limit, the stop button also after another sound was opened, the
// naming of recordings and of their processed results, and closing a
// recording in progress.

#include "tests/gui/MainFrameTestSupport.h"

#include <wx/statusbr.h>

#include <wx/msgdlg.h>
#include <wx/time.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <cstdlib>
#include <iterator>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

class RecordTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        startWithHelpFile();
    }

    // Presses the record button and returns the new item.
    wxTreeItemId startRecording()
    {
        const std::size_t before = childrenOf(unprocessedBranch()).size();
        click(control(MainFrame::ID_RECORD));
        EXPECT_TRUE(pumpUntil([&] { return childrenOf(unprocessedBranch()).size() > before; }, 3000));
        const auto items = childrenOf(unprocessedBranch());
        return items.size() > before ? items.back() : wxTreeItemId();
    }
};

TEST_F(RecordTest, ARecordingStopsByItselfAfterTenSeconds)
{
    const wxLongLong started = wxGetLocalTimeMillis();
    const wxTreeItemId item = startRecording();
    ASSERT_TRUE(item.IsOk());
    SoundDoc* sound = soundOf(item);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getState(), SoundState::Recording);
    // The item and the status bar say that a recording runs.
    EXPECT_EQ(label(item), L"Enregistrement en cours...");
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith(L"Enregistrement en cours"));
    EXPECT_EQ(selection(), item);
    EXPECT_FALSE(tree()->IsEnabled());
    EXPECT_FALSE(control(MainFrame::ID_PLAY)->IsEnabled());
    EXPECT_FALSE(control(MainFrame::ID_RECORD)->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_STOP)->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_SIMULATE)->IsEnabled());
    EXPECT_TRUE(menuEnabled(wxID_SAVE));

    ASSERT_TRUE(pumpUntil([&] { return sound->getState() != SoundState::Recording; }, 12000));
    const long long elapsed = (wxGetLocalTimeMillis() - started).GetValue();
    EXPECT_GE(elapsed, MainFrame::kRecordLimitMs - 200);
    EXPECT_EQ(sound->getState(), SoundState::Recorded);
    EXPECT_EQ(label(item), L"record0.wav*");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Enregistrement terminé : record0.wav");
    EXPECT_TRUE(tree()->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_PLAY)->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_STOP)->IsEnabled());
    EXPECT_TRUE(dialogs.seen.empty());
}

TEST_F(RecordTest, StopEndsTheRecordingEvenAfterAnotherSoundWasOpened)
{
    const fs::path voix = dir / "voix.wav";
    makeWav(voix, "-r 20000 -b 16 -c 1", "synth 0.2 sine 300");
    const wxTreeItemId recording = startRecording();
    ASSERT_TRUE(recording.IsOk());
    pump(300);

    // The menus stay usable: opening a sound selects it.
    const wxTreeItemId opened = openSound(voix);
    EXPECT_EQ(selection(), opened);
    EXPECT_FALSE(control(MainFrame::ID_RECORD)->IsEnabled());

    // Playing it meanwhile gives the buttons back as the recording left them:
    // a second recording cannot start.
    click(control(MainFrame::ID_PLAY));
    pumpUntil([&] { return control(MainFrame::ID_PLAY)->IsEnabled(); }, 3000);
    EXPECT_FALSE(control(MainFrame::ID_RECORD)->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_STOP)->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_PLAY)->IsEnabled());
    EXPECT_EQ(soundOf(recording)->getState(), SoundState::Recording);

    click(control(MainFrame::ID_STOP));
    EXPECT_EQ(soundOf(recording)->getState(), SoundState::Recorded);
    EXPECT_EQ(label(recording), L"record0.wav*");
    EXPECT_EQ(soundOf(opened)->getState(), SoundState::Loaded);
    EXPECT_TRUE(tree()->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());

    // The timer was stopped with the recording: a second recording gets the
    // next name and its own full ten seconds.
    const wxTreeItemId second = startRecording();
    ASSERT_TRUE(second.IsOk());
    pump(200);
    click(control(MainFrame::ID_STOP));
    EXPECT_EQ(label(second), L"record1.wav*");
}

TEST_F(RecordTest, StopStaysWithinReachWhenNoSoundIsSelected)
{
    const fs::path voix = dir / "voix.wav";
    makeWav(voix, "-r 20000 -b 16 -c 1", "synth 0.2 sine 300");
    const wxTreeItemId recording = startRecording();
    openSound(voix);
    // Closing the opened sound leaves no sound selected during the recording.
    ASSERT_TRUE(menuCommand(wxID_CLOSE));
    pump(200);
    EXPECT_EQ(soundOf(selection()), nullptr);
    EXPECT_FALSE(control(MainFrame::ID_PLAY)->IsEnabled());
    ASSERT_TRUE(control(MainFrame::ID_STOP)->IsEnabled());

    click(control(MainFrame::ID_STOP));
    EXPECT_EQ(soundOf(recording)->getState(), SoundState::Recorded);
    EXPECT_EQ(label(recording), L"record0.wav*");
    EXPECT_TRUE(tree()->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());
    // Nothing is selected that could be played.
    EXPECT_FALSE(control(MainFrame::ID_PLAY)->IsEnabled());
    EXPECT_FALSE(control(MainFrame::ID_STOP)->IsEnabled());
}

TEST_F(RecordTest, ARecordedSoundIsSimulatedAndSavedInTheWorkingDirectory)
{
    const wxTreeItemId recording = startRecording();
    pump(300);
    click(control(MainFrame::ID_STOP));
    ASSERT_EQ(soundOf(recording)->getState(), SoundState::Recorded);

    const wxTreeItemId processed = simulateSelected();
    ASSERT_TRUE(processed.IsOk());
    EXPECT_EQ(label(processed), L"record0_cis0.wav*");
    EXPECT_EQ(label(childrenOf(processed).at(0)), L"Origine du son: record0.wav");

    pressKey('S', wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(dir / "record0_cis0.wav"); }, 3000));
    EXPECT_TRUE(fs::exists(dir / "record0_cis0.par"));
    EXPECT_EQ(label(processed), L"record0_cis0.wav");

    // The recording itself has no file yet: saved at once under its name.
    clickItem(recording);
    pressKey('S', wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(dir / "record0.wav"); }, 3000));
    EXPECT_FALSE(fs::exists(dir / "record0.par"));
    EXPECT_EQ(label(recording), L"record0.wav");
    EXPECT_TRUE(dialogs.seen.empty());
}

TEST_F(RecordTest, CommandsOnASoundStillRecordingDoNothingAndClosingItEndsTheRecording)
{
    const wxTreeItemId recording = startRecording();
    ASSERT_TRUE(recording.IsOk());
    // Simulate, save and save-as need samples: nothing happens.
    click(control(MainFrame::ID_SIMULATE));
    ASSERT_TRUE(menuCommand(wxID_SAVE));
    ASSERT_TRUE(menuCommand(wxID_SAVEAS));
    EXPECT_TRUE(childrenOf(processedBranch()).empty());
    EXPECT_EQ(soundOf(recording)->getState(), SoundState::Recording);
    EXPECT_TRUE(dialogs.seen.empty());

    // Closing asks; No keeps it recording, Yes ends it and frees the controls.
    dialogs.expect(pressButton(wxID_NO));
    ASSERT_TRUE(menuCommand(wxID_CLOSE));
    EXPECT_EQ(soundOf(recording)->getState(), SoundState::Recording);
    dialogs.expect(pressButton(wxID_YES));
    ASSERT_TRUE(menuCommand(wxID_CLOSE));
    EXPECT_TRUE(childrenOf(unprocessedBranch()).empty());
    EXPECT_TRUE(tree()->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());
    EXPECT_EQ(dialogs.seen.size(), 2u);

    // A new recording starts normally.
    const wxTreeItemId next = startRecording();
    ASSERT_TRUE(next.IsOk());
    pump(200);
    click(control(MainFrame::ID_STOP));
    EXPECT_EQ(label(next), L"record1.wav*");
}

TEST_F(RecordTest, TheTimerEndingAFailedRecordingWhileCloseAsksLeavesOneDeletion)
{
    // The recording's temporary file goes to TMPDIR; removing that folder
    // makes the read-back fail when the recording ends.
    const fs::path tmp = dir / "tmp";
    fs::create_directory(tmp);
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const wxTreeItemId recording = startRecording();
    if (previous) ::setenv("TMPDIR", saved.c_str(), 1); else ::unsetenv("TMPDIR");
    ASSERT_TRUE(recording.IsOk());
    EXPECT_EQ(std::distance(fs::directory_iterator(tmp), fs::directory_iterator()), 1);
    fs::remove_all(tmp);

    // The 10-second timer fires while the close question is up.
    dialogs.expect([this](wxDialog&) {
        wxTimer timer(frame, MainFrame::ID_RECORD_TIMER);
        wxTimerEvent fired(timer);
        frame->ProcessWindowEvent(fired);
        return int(wxID_YES);
    });
    dialogs.expect(pressButton(wxID_OK));
    dialogs.expect(pressButton(wxID_OK));
    ASSERT_TRUE(menuCommand(wxID_CLOSE));
    ASSERT_EQ(dialogs.seen.size(), 3u);
    EXPECT_EQ(dialogs.seen[1].message, L"On n'a pas pu récupérer l'enregistrement.");
    EXPECT_TRUE(childrenOf(unprocessedBranch()).empty());
    EXPECT_TRUE(tree()->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());
    EXPECT_EQ(dialogs.unexpected, 0);
}

}  // namespace
}  // namespace phonara::test
