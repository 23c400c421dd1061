// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring in the real window: the views window's scores of a processed
// sound against its source (or the metrics' reason when there are none),
// "Ajouter du bruit..." at the asked SNR, and "Décrire la simulation...".

#include "tests/gui/MainFrameTestSupport.h"

#include "gui/AddNoiseDialog.h"
#include "gui/DescribeDialog.h"
#include "gui/FigureCanvas.h"
#include "gui/MapDialog.h"
#include "gui/ViewsFrame.h"
#include "metrics/SpeechShapedNoise.h"
#include "sound/SoundLoader.h"

#include <wx/treectrl.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

// A vowel-like sound with syllable-rate modulation: enough "speech" for STOI.
const char* kSpeechLike = "synth 2.0 sine 180 sine 700 sine 1500 sine 2600 tremolo 4 90 vol 0.3";

class MeasureTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        startWithHelpFile();
    }

    ViewsFrame* openViews()
    {
        pressKey('I', wxMOD_CONTROL);
        EXPECT_TRUE(pumpUntil([&] { return frame->viewsWindow() && frame->viewsWindow()->IsShown(); }, 3000));
        frame->Raise();
        pump(100);
        return frame->viewsWindow();
    }
    const SoundViews* shown(ViewsFrame* views)
    {
        EXPECT_TRUE(pumpUntil([&] { return views->upToDate(); }, 20000));
        pump(50);
        return views->canvas()->views();
    }
    std::vector<wxString> summaryOf(const wxTreeItemId& item) const
    {
        std::vector<wxString> lines;
        for (const wxTreeItemId& child : childrenOf(item)) lines.push_back(label(child));
        return lines;
    }
    // "Ajouter du bruit..." on the selected sound with these entries; the
    // new item (invalid when none was added).
    // `then` answers what follows the dialog.
    wxTreeItemId addNoise(const std::string& noiseFile, const wxString& snr, const wxString& seed,
                          const std::vector<DialogAnswers::Answer>& then = {})
    {
        const std::size_t before = childrenOf(unprocessedBranch()).size();
        dialogs.expect([=](wxDialog& shownDialog) {
            auto& dialog = dynamic_cast<AddNoiseDialog&>(shownDialog);
            if (noiseFile.empty())
                dialog.setSpeechShaped();
            else
                dialog.setNoiseFile(wxString::FromUTF8(noiseFile));
            dialog.setSnrText(snr);
            dialog.setSeedText(seed);
            return int(wxID_OK);
        });
        for (const DialogAnswers::Answer& answer : then) dialogs.expect(answer);
        EXPECT_TRUE(menuCommand(MainFrame::ID_ADD_NOISE));
        pump(100);
        const std::vector<wxTreeItemId> after = childrenOf(unprocessedBranch());
        return after.size() > before ? after.back() : wxTreeItemId();
    }
};

TEST_F(MeasureTest, ViewsWindowShowsTheScoresOfAProcessedSoundAgainstItsSource)
{
    const fs::path voix = dir / "voix.wav";
    makeWav(voix, "-r 20000 -b 16 -c 1", kSpeechLike);
    const wxTreeItemId opened = openSound(voix);
    ViewsFrame* views = openViews();
    ASSERT_NE(views, nullptr);
    shown(views);
    EXPECT_EQ(views->scoresText(), wxString());  // an unprocessed sound has none

    simulateSelected();
    const SoundViews* result = shown(views);
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->scores) << result->scoresProblem;
    const IntelligibilityScores scores = *result->scores;
    // A 12-channel simulation of a clean sound: well above chance, below a
    // copy. This steady tonal sound keeps little of the spectral pattern
    // across bands that extended STOI measures, so only its range is checked.
    EXPECT_GT(scores.stoi, 0.5);
    EXPECT_GT(scores.ncm, 0.2);
    EXPECT_GT(scores.estoi, -1.0);
    for (const double score : {scores.stoi, scores.estoi, scores.ncm}) EXPECT_LT(score, 0.999);
    const wxString text = views->scoresText();
    EXPECT_TRUE(text.StartsWith(L"Scores contre voix.wav : STOI 0,")) << text;
    // Four decimals with a comma, as phonara-sim --score prints them with a point.
    const auto shownAs = [](double value) {
        wxString number = wxString::Format(L"%.4f", value);
        number.Replace(L".", L",");
        return number;
    };
    EXPECT_EQ(text, L"Scores contre voix.wav : STOI " + shownAs(scores.stoi) + L" ; ESTOI " +
                        shownAs(scores.estoi) + L" ; NCM " + shownAs(scores.ncm));

    // The source's samples stay with the result: closing it keeps the scores.
    clickItem(opened);
    ASSERT_TRUE(menuCommand(wxID_CLOSE));
    clickItem(childrenOf(processedBranch()).back());
    const SoundViews* orphan = shown(views);
    ASSERT_NE(orphan, nullptr);
    ASSERT_TRUE(orphan->scores);
    EXPECT_EQ(orphan->scores->stoi, scores.stoi);
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(MeasureTest, ViewsWindowSaysWhyThereAreNoScores)
{
    struct Case {
        const char* name;
        const char* effect;
        const char* reason;  // part of the metrics' own message
    };
    const Case cases[] = {
        {"court.wav", "synth 0.25 sine 300-2500 vol 0.5", "trop peu de parole"},
        {"silence.wav", "synth 1.0 sine 440 vol 0", "silencieuse"},
    };
    ViewsFrame* views = openViews();
    ASSERT_NE(views, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeWav(dir / c.name, "-D -r 20000 -b 16 -c 1", c.effect);
        openSound(dir / c.name);
        simulateSelected();
        const SoundViews* result = shown(views);
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(result->scores);
        const wxString text = views->scoresText();
        EXPECT_TRUE(text.StartsWith(L"Pas de scores contre " + wxString::FromUTF8(c.name) + L" : ")) << text;
        EXPECT_TRUE(text.Contains(wxString::FromUTF8(c.reason))) << text;
    }
}

// The SNR of `mixture` = a * speech + b * noise, with the noise read from
// `offset` and looped: a and b by least squares, then the ratio of the two
// parts' RMS. Independent of how the program scaled the mixture.
double measuredSnr(const Signal& speech, const Signal& noise, std::uint64_t offset, const Signal& mixture)
{
    const std::size_t n = speech.length();
    std::vector<double> looped(n);
    for (std::size_t i = 0; i < n; ++i) looped[i] = noise.samples()[(offset + i) % noise.length()];
    double ss = 0, nn = 0, sn = 0, sm = 0, nm = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = speech.samples()[i], v = looped[i], m = mixture.samples()[i];
        ss += s * s;
        nn += v * v;
        sn += s * v;
        sm += s * m;
        nm += v * m;
    }
    const double det = ss * nn - sn * sn;
    const double a = (sm * nn - nm * sn) / det;
    const double b = (nm * ss - sm * sn) / det;
    return 10.0 * std::log10((a * a * ss) / (b * b * nn));
}

std::uint64_t offsetIn(const std::vector<wxString>& summary)
{
    for (const wxString& line : summary) {
        const int at = line.Find(L"décalage du bruit = ");
        if (at == wxNOT_FOUND) continue;
        unsigned long long value = 0;
        line.Mid(at + 20).BeforeFirst(L' ').ToULongLong(&value);
        return value;
    }
    ADD_FAILURE() << "no offset in the summary";
    return 0;
}

TEST_F(MeasureTest, AddedNoiseIsAtTheAskedSnr)
{
    const fs::path voix = dir / "voix.wav";
    makeWav(voix, "-r 20000 -b 16 -c 1", kSpeechLike);
    const fs::path bruit = dir / "bruit.wav";
    // Shorter than the speech (so it loops) and at another rate.
    makeWav(bruit, "-r 16000 -b 16 -c 1", "synth 0.7 pinknoise vol 0.4");
    const wxTreeItemId opened = openSound(voix);
    const Signal speech = *soundOf(opened)->signal();
    std::string error;
    const std::optional<Signal> noiseFile = loadSound(bruit.string(), error);
    ASSERT_TRUE(noiseFile) << error;

    struct Case {
        std::string noise;  // empty: speech-shaped
        wxString snr;
        double snrDb;
        wxString name;
    };
    const Case cases[] = {
        {bruit.string(), L"-2,5", -2.5, L"voix_snr-2.5.wav*"},
        {"", L"5", 5.0, L"voix_snr5.wav*"},
        {bruit.string(), L" 10 ", 10.0, L"voix_snr10.wav*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snr.utf8_str().data());
        clickItem(opened);
        const wxTreeItemId noisy = addNoise(c.noise, c.snr, L"7");
        ASSERT_TRUE(noisy.IsOk());
        EXPECT_EQ(label(noisy), wxString(dir.string()) + L"/" + c.name);
        EXPECT_EQ(selection(), noisy);
        const std::vector<wxString> summary = summaryOf(noisy);
        ASSERT_EQ(summary.size(), 3u);
        EXPECT_EQ(summary[0], L"Origine du son: " + wxString(voix.string()));
        EXPECT_TRUE(summary[1].StartsWith(c.noise.empty() ? L"Bruit : bruit de parole" : L"Bruit : " + wxString(bruit.string())));
        const std::uint64_t offset = offsetIn(summary);
        const Signal noise = c.noise.empty() ? mixing::speechShapedNoise(speech, speech.length(), 7) : *noiseFile;
        const SoundDoc* mixed = soundOf(noisy);
        EXPECT_EQ(mixed->getState(), SoundState::Recorded);
        ASSERT_EQ(mixed->signal()->length(), speech.length());
        EXPECT_NEAR(measuredSnr(speech, noise, offset, *mixed->signal()), c.snrDb, 0.1);
    }

    // The same seed again: the same offset and samples, under a name of its own.
    clickItem(opened);
    const wxTreeItemId again = addNoise(bruit.string(), L"-2.5", L"7");
    ASSERT_TRUE(again.IsOk());
    EXPECT_EQ(label(again), wxString(dir.string()) + L"/voix_snr-2.5 (2).wav*");
    const wxTreeItemId first = childrenOf(unprocessedBranch()).at(1);
    EXPECT_EQ(offsetIn(summaryOf(again)), offsetIn(summaryOf(first)));
    EXPECT_EQ(soundOf(again)->signal()->samples(), soundOf(first)->signal()->samples());
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(MeasureTest, AddNoiseRefusesBadEntriesAndSilence)
{
    const fs::path voix = dir / "voix.wav";
    makeWav(voix, "-r 20000 -b 16 -c 1", kSpeechLike);
    const fs::path silence = dir / "silence.wav";
    makeWav(silence, "-D -r 20000 -b 16 -c 1", "synth 1.0 sine 440 vol 0");  // no dither: true zeros
    EXPECT_FALSE(menuEnabled(MainFrame::ID_ADD_NOISE));  // nothing selected
    const wxTreeItemId opened = openSound(voix);
    EXPECT_TRUE(menuEnabled(MainFrame::ID_ADD_NOISE));

    struct Case {
        std::string noise;
        wxString snr, seed;
        const wchar_t* says;
    };
    const Case cases[] = {
        {"", L"abc", L"1", L"Le rapport signal sur bruit doit être un nombre"},
        {"", L"121", L"1", L"Le rapport signal sur bruit doit être un nombre"},
        {"", L"0", L"-3", L"La graine doit être un entier"},
        {silence.string(), L"0", L"1", L"On n'a pas pu ajouter le bruit : "},
        {(dir / "absent.wav").string(), L"0", L"1", L"On n'a pas pu lire le bruit "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snr.utf8_str().data());
        clickItem(opened);
        dialogs.clear();
        // The dialog first; a message box then says why.
        EXPECT_FALSE(addNoise(c.noise, c.snr, c.seed, {pressButton(wxID_OK)}).IsOk());
        ASSERT_GE(dialogs.seen.size(), 2u);
        EXPECT_EQ(dialogs.seen.back().kind, "message");
        EXPECT_TRUE(dialogs.seen.back().message.StartsWith(c.says)) << dialogs.seen.back().message;
    }
}

TEST_F(MeasureTest, DescribeShowsTheMethodsOfTheCurrentParametersAndMap)
{
    wxString french, english, saved;
    const fs::path file = dir / "methodes.md";
    dialogs.expect([&](wxDialog& shownDialog) {
        auto& dialog = dynamic_cast<DescribeDialog&>(shownDialog);
        french = dialog.text();
        EXPECT_TRUE(dialog.saveText(wxString::FromUTF8(file.string())));
        dialog.setLanguage(1);
        english = dialog.text();
        return int(wxID_CLOSE);
    });
    ASSERT_TRUE(menuCommand(MainFrame::ID_DESCRIBE));
    pump(50);
    EXPECT_TRUE(french.Contains(L"graine")) << french;
    EXPECT_TRUE(english.Contains(L"seed")) << english;
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(wxString::FromUTF8(content.str()), french);

    // With a map, its name and its own band count.
    dialogs.expect([](wxDialog& shownDialog) {
        dynamic_cast<MapDialog&>(shownDialog).choosePreset("22 contacts, périmodiolaire, 188–7938 Hz");
        return int(wxID_OK);
    });
    ASSERT_TRUE(menuCommand(MainFrame::ID_MAP));
    pump(50);
    wxString mapped;
    dialogs.expect([&](wxDialog& shownDialog) {
        mapped = dynamic_cast<DescribeDialog&>(shownDialog).text();
        return int(wxID_CLOSE);
    });
    ASSERT_TRUE(menuCommand(MainFrame::ID_DESCRIBE));
    pump(50);
    EXPECT_TRUE(mapped.Contains(L"périmodiolaire")) << mapped;
    EXPECT_TRUE(mapped.Contains(L"188")) << mapped;
    EXPECT_NE(mapped, french);
    EXPECT_EQ(dialogs.unexpected, 0);
}

}  // namespace
}  // namespace phonara::test
