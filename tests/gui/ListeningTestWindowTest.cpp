// SPDX-License-Identifier: GPL-3.0-or-later
// The listening test in the real window: a whole short run answered from the
// keyboard alone (digits, a Backspace, Return), the track drawn as it runs,
// every answer in the automatic save, and saved runs compared in one plot;
// a sentence run scored by an experimenter from the keyboard, its words kept
// off the screen until asked for, its trials played through the two ears.

#include "gui/ListeningTestFrame.h"
#include "gui/TrackCanvas.h"
#include "listening/ResultsCsv.h"
#include "listening/SentenceMaterial.h"
#include "listening/TrialList.h"
#include "tests/gui/MainFrameTestSupport.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cstdlib>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

class ListeningTestWindowTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The automatic saves go to the user's data folder: this test's own.
        if (const char* home = std::getenv("HOME")) previousHome_ = home;
        setenv("HOME", dir.c_str(), 1);
        startWithHelpFile();
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        setenv("HOME", previousHome_.c_str(), 1);
    }

    ListeningTestFrame* openTestWindow()
    {
        EXPECT_TRUE(menuCommand(MainFrame::ID_LISTENING_TEST));
        pump(200);
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* test = dynamic_cast<ListeningTestFrame*>(window)) return test;
        return nullptr;
    }

private:
    std::string previousHome_;
};

TEST_F(ListeningTestWindowTest, AWholeRunByKeyboardIsPlottedAndSaved)
{
    ASSERT_FALSE(ListeningTestFrame::demoDigitsFolder().empty()) << "the demonstration digits are not built";
    ListeningTestFrame* window = openTestWindow();
    ASSERT_NE(window, nullptr);
    constexpr int kTrials = 10;
    window->trialsControl()->SetValue(kTrials);
    window->seedControl()->ChangeValue(L"42");
    window->listenerControl()->ChangeValue(L"Marie");
    click(window->startButton());
    ASSERT_TRUE(pumpUntil([&] { return window->running(); }, 5000));
    const int drawnBefore = window->canvas()->drawings();

    // Right, right, wrong, wrong, ...: a track that turns every two trials.
    const std::vector<DigitTriplet> list = makeTrialList(42, kTrials);
    window->Raise();
    for (int i = 0; i < kTrials; ++i) {
        ASSERT_TRUE(window->running());
        ASSERT_EQ(window->record().trials.size(), static_cast<std::size_t>(i));
        // Nothing on screen gives the triplet away before the answer.
        EXPECT_EQ(window->statusText().Find(wxString(list[i].text())), wxNOT_FOUND);
        std::string answer = list[i].text();
        if ((i / 2) % 2 == 1) answer[2] = answer[2] == '9' ? '0' : static_cast<char>(answer[2] + 1);
        pressKey('7');
        pressKey(WXK_BACK);  // a slip, taken back
        for (const char c : answer) pressKey(c);
        pressKey('5');  // a fourth digit is ignored
        pressKey(WXK_RETURN);
    }
    ASSERT_TRUE(pumpUntil([&] { return !window->running(); }, 5000));
    EXPECT_EQ(window->trialsPlayed(), static_cast<std::size_t>(kTrials));

    const TestRecord& record = window->record();
    ASSERT_EQ(record.trials.size(), static_cast<std::size_t>(kTrials));
    EXPECT_EQ(record.seed, 42u);
    EXPECT_EQ(record.listener, "Marie");
    EXPECT_FALSE(record.parametersText.empty());
    for (int i = 0; i < kTrials; ++i) {
        EXPECT_EQ(record.trials[i].stimulus, list[i]) << i;
        EXPECT_EQ(record.trials[i].right, (i / 2) % 2 == 0) << i;
    }
    // 0, -4, -8 (wrong), -4 (wrong), 0: 2 dB steps from the second reversal.
    EXPECT_EQ(record.trials[4].snrDb, 0.0);
    EXPECT_EQ(record.trials[5].snrDb, -2.0);

    // Drawn as it ran, the whole run on the plot at the end.
    pump(200);
    EXPECT_GT(window->canvas()->drawings(), drawnBefore);
    ASSERT_EQ(window->canvas()->runs().size(), 1u);
    EXPECT_EQ(window->canvas()->runs()[0].snrsDb.size(), static_cast<std::size_t>(kTrials));
    EXPECT_TRUE(window->canvas()->runs()[0].estimate.has_value());

    // The automatic save holds the whole run.
    std::string error;
    const auto saved = readResultsCsv(window->autoSavePath(), error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(*saved, record);
    // In the user's data folder (~/.<program>/tests-ecoute).
    const fs::path folder = fs::path(window->autoSavePath()).parent_path();
    EXPECT_EQ(folder.filename(), "tests-ecoute");
    EXPECT_EQ(folder.parent_path().parent_path(), dir);

    // Two saved runs in one plot.
    const fs::path copy = dir / "seconde.csv";
    fs::copy_file(window->autoSavePath(), copy);
    ASSERT_TRUE(window->compareFiles({window->autoSavePath(), copy.string()}));
    pump(200);
    EXPECT_EQ(window->canvas()->runs().size(), 2u);

    window->Close();
    pump(200);
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(ListeningTestWindowTest, ClosingInTheMiddleKeepsTheAnswersGiven)
{
    ListeningTestFrame* window = openTestWindow();
    ASSERT_NE(window, nullptr);
    window->unprocessedChoice()->SetValue(true);
    window->seedControl()->ChangeValue(L"5");
    ASSERT_TRUE(window->startRun());
    const std::string answer = makeTrialList(5, 1)[0].text();
    window->Raise();
    for (const char c : answer) pressKey(c);
    pressKey(WXK_RETURN);
    ASSERT_TRUE(pumpUntil([&] { return window->record().trials.size() == 1; }, 5000));
    const std::string path = window->autoSavePath();
    window->Close();  // the worker is joined: nothing left running
    pump(200);
    std::string error;
    const auto saved = readResultsCsv(path, error);
    ASSERT_TRUE(saved) << error;
    ASSERT_EQ(saved->trials.size(), 1u);
    EXPECT_TRUE(saved->trials[0].right);
    EXPECT_TRUE(saved->parametersText.empty());  // a baseline run
}

// Whether any window inside `top` shows `text` in its label.
bool showsText(wxWindow* top, const wxString& text)
{
    if (top->GetLabel().Find(text) != wxNOT_FOUND) return true;
    for (wxWindow* child : top->GetChildren())
        if (showsText(child, text)) return true;
    return false;
}

TEST_F(ListeningTestWindowTest, ASentenceRunIsScoredByTheExperimentersKeys)
{
    const std::string folder = ListeningTestFrame::demoSentencesFolder();
    ASSERT_FALSE(folder.empty()) << "the demonstration sentences are not built";
    const SentenceMaterial material = findSentenceMaterial(folder);
    ASSERT_TRUE(material.ok) << material.message;
    ListeningTestFrame* window = openTestWindow();
    ASSERT_NE(window, nullptr);
    window->demoSentencesChoice()->SetValue(true);
    window->trialsControl()->SetValue(4);
    window->seedControl()->ChangeValue(L"3");
    ASSERT_TRUE(window->startRun());
    window->Raise();

    // All words, all but the first, all with a slip taken back, none.
    const std::vector<bool> expectedRight = {true, false, true, false};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(window->running());
        const Sentence& sentence = material.sentences[i];
        // The sentence's longest word is nowhere on screen before Space.
        wxString longest;
        for (const std::string& word : sentence.words) {
            const wxString shown = wxString::FromUTF8(word.c_str());
            if (shown.length() > longest.length()) longest = shown;
        }
        EXPECT_TRUE(window->wordButtons().empty());
        EXPECT_FALSE(showsText(window, longest)) << i;
        EXPECT_EQ(window->statusText().Find(longest), wxNOT_FOUND);
        pressKey(WXK_RETURN);  // no score before the words are shown
        pump(50);
        ASSERT_EQ(window->record().trials.size(), i);

        pressKey(WXK_SPACE);
        ASSERT_EQ(window->wordButtons().size(), sentence.words.size()) << i;
        EXPECT_TRUE(showsText(window, longest));
        const std::size_t n = sentence.words.size();
        if (i != 3)
            for (std::size_t w = (i == 1 ? 1 : 0); w < n; ++w) pressKey(static_cast<int>('0' + (w + 1) % 10));
        if (i == 2) {
            pressKey('1');
            pressKey('1');
        }
        pressKey(WXK_RETURN);
        ASSERT_TRUE(pumpUntil([&] { return window->record().trials.size() == i + 1; }, 5000));
    }
    ASSERT_TRUE(pumpUntil([&] { return !window->running(); }, 5000));

    const TestRecord& record = window->record();
    EXPECT_EQ(record.material, TestMaterial::Sentences);
    ASSERT_EQ(record.trials.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const TrialRecord& trial = record.trials[i];
        const int n = static_cast<int>(material.sentences[i].words.size());
        EXPECT_EQ(trial.sentence, static_cast<int>(i) + 1);
        EXPECT_EQ(trial.right, expectedRight[i]) << i;
        EXPECT_EQ(trial.wordsShown, n);
        EXPECT_EQ(trial.wordsRight, i == 0 || i == 2 ? n : i == 1 ? n - 1 : 0) << i;
    }
    EXPECT_EQ(record.trials[1].answer, "0" + std::string(material.sentences[1].words.size() - 1, '1'));
    // 1-up 1-down from 0 dB, 4 dB steps until the second reversal.
    EXPECT_EQ(record.trials[3].snrDb, -2.0);
    // The main window's default ears are today's single implant: the
    // one-channel simulation, heard in both ears; the ears are recorded.
    EXPECT_FALSE(window->lastTrialStereo());
    EXPECT_NE(record.earsText.find("\"left\""), std::string::npos) << record.earsText;

    std::string error;
    const auto saved = readResultsCsv(window->autoSavePath(), error);
    ASSERT_TRUE(saved) << error;
    EXPECT_EQ(*saved, record);
    window->Close();
    pump(200);
    EXPECT_EQ(dialogs.unexpected, 0);
}

}  // namespace
}  // namespace phonara::test
