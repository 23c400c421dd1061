// SPDX-License-Identifier: GPL-3.0-or-later
// Without any sound card: recording says why it cannot start and leaves no
// empty item behind; playing fails quietly and gives the buttons back; live
// listening says why it cannot start.

#include "tests/gui/MainFrameTestSupport.h"

#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

class NoAudioTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        startWithHelpFile();
    }
};

TEST_F(NoAudioTest, RecordingWithoutASoundCardLeavesNothingBehind)
{
    // The document explains; every box it shows is answered with OK.
    for (int i = 0; i < 2; ++i) dialogs.expect(pressButton(wxID_OK));
    click(control(MainFrame::ID_RECORD));
    pump(300);
    ASSERT_GE(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].kind, "message");
    EXPECT_EQ(dialogs.seen[0].message, L"On n'a pas pu commencer l'enregistrement.");
    dialogs.clear();

    EXPECT_TRUE(childrenOf(unprocessedBranch()).empty());
    EXPECT_TRUE(tree()->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());
    EXPECT_FALSE(control(MainFrame::ID_STOP)->IsEnabled());
    EXPECT_FALSE(control(MainFrame::ID_PLAY)->IsEnabled());
}

TEST_F(NoAudioTest, PlayingWithoutASoundCardGivesTheButtonsBack)
{
    const fs::path voix = dir / "voix.wav";
    makeWav(voix, "-r 20000 -b 16 -c 1", "synth 0.2 sine 300");
    openSound(voix);
    for (int i = 0; i < 2; ++i) dialogs.expect(pressButton(wxID_OK));
    click(control(MainFrame::ID_PLAY));
    pump(300);
    dialogs.clear();
    EXPECT_TRUE(control(MainFrame::ID_PLAY)->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_STOP)->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());
    EXPECT_EQ(soundOf(selection())->getState(), SoundState::Loaded);
}

TEST_F(NoAudioTest, LiveListeningWithoutASoundCardSaysWhy)
{
    // No device to choose: the message comes at once, without the device dialog.
    dialogs.expect(pressButton(wxID_OK));
    click(control(MainFrame::ID_LIVE));
    pump(300);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    const SeenDialog& last = dialogs.seen.back();
    EXPECT_EQ(last.kind, "message");
    EXPECT_EQ(last.caption, L"Écoute en direct");
    EXPECT_TRUE(last.message.StartsWith(L"Aucun périphérique audio")) << last.message;
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 1u);  // no live window left open
    EXPECT_TRUE(control(MainFrame::ID_LIVE)->IsEnabled());
}

}  // namespace
}  // namespace phonara::test
