// SPDX-License-Identifier: GPL-3.0-or-later
// Two ears in the real window: the ears dialog (modes, typed values, ears
// files), a two-ear simulation giving a stereo result in the tree, saved as a
// two-channel file and shown ear by ear in the views window; a stereo sound
// simulated again and mixed with noise ear by ear.

#include "batch/NoiseCondition.h"
#include "binaural/BinauralSimulator.h"
#include "dsp/BlockProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/WorkingRate.h"
#include "gui/AddNoiseDialog.h"
#include "gui/EarsDialog.h"
#include "gui/FigureCanvas.h"
#include "gui/SimulationRun.h"
#include "gui/ViewsFrame.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"
#include "sound/StereoSound.h"
#include "tests/gui/MainFrameTestSupport.h"
#include "views/FigureLayout.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

// Clicks "Annuler" once, inside the simulation's own event loop, as soon as
// its progress window is up.
class CancelWhileSimulating : public wxTimer {
public:
    // Set when the progress window has been found. The test waits for it together with the main
    // frame being enabled again, so the run has ended after Cancel was clicked.
    bool clicked = false;

protected:
    // Called on each tick of the timer (every 5 ms, as the test starts it). It looks for a shown
    // top-level window titled SimulationRun::kTitle and stops the timer once that window is found.
    // It then lets 200 ms of events run before clicking that window's Cancel button.
    void Notify() override
    {
        // A tick may already be queued when Stop is called, so this guard keeps Cancel from being
        // clicked twice.
        if (clicked) return;
        for (wxWindow* window : wxTopLevelWindows)
            if (window->IsShown() && window->GetLabel() == SimulationRun::kTitle) {
                clicked = true;
                Stop();
                pump(200);  // a moment, as a user would take
                // The search for wxID_CANCEL is limited to the progress window, so no other
                // window's Cancel button can be pressed.
                click(wxWindow::FindWindowById(wxID_CANCEL, window));
                return;
            }
    }
};

// The fixture starts the program with its help file. Its helpers set the ears through the real
// "Oreilles..." menu and read the summary lines a result shows under its tree item.
class EarsWindowTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        startWithHelpFile();
    }

    // "Oreilles...", the dialog handled by `edit`, then closed with OK.
    void chooseEars(std::function<void(EarsDialog&)> edit)
    {
        // The handler is queued before the menu command because the modal dialog runs its own
        // loop. The handler edits the dialog and returns wxID_OK, as a click on OK would.
        dialogs.expect([edit](wxDialog& shown) {
            auto& dialog = dynamic_cast<EarsDialog&>(shown);
            edit(dialog);
            return wxID_OK;
        });
        ASSERT_TRUE(menuCommand(MainFrame::ID_EARS));
        // Lets pending events run before the caller checks frame->currentEars() or simulates.
        pump(100);
    }

    // A summary is the labels of the item's children in the tree, in tree order.
    std::vector<wxString> summaryOf(const wxTreeItemId& item) const
    {
        std::vector<wxString> lines;
        for (const wxTreeItemId& child : childrenOf(item)) lines.push_back(label(child));
        return lines;
    }

    // The noise seed the summary gives, or -1.
    long seedOf(const wxTreeItemId& item) const
    {
        // For example, "Graine du bruit : 1234" gives 1234, because AfterLast takes the text after
        // the last space. A line with the prefix but a tail that is not a number is skipped.
        for (const wxString& line : summaryOf(item)) {
            long seed = 0;
            if (line.StartsWith(L"Graine du bruit : ") && line.AfterLast(L' ').ToLong(&seed)) return seed;
        }
        return -1;
    }
};

// A dialog that is never shown: the fields as a user would leave them.
class EarsDialogFields : public EarsWindowTest {
protected:
    EarsDialog& dialog()
    {
        // The dialog is created on first use, starting from the window's current ears, and is
        // never shown. Later calls return the same dialog, so edits accumulate within a test.
        if (!dialog_) dialog_ = new EarsDialog(frame, frame->currentEars());
        return *dialog_;
    }
    void TearDown() override
    {
        // The dialog is destroyed before the base teardown because its parent is the main frame
        // and it is never closed by a user.
        if (dialog_) dialog_->Destroy();
        EarsWindowTest::TearDown();
    }

private:
    EarsDialog* dialog_ = nullptr;
};

TEST_F(EarsDialogFields, ModesFillTheEarsAndAnEarChangedByHandIsCustom)
{
    EarsDialog& d = dialog();
    // The default ears are unilatéral, with no right ear.
    EXPECT_EQ(d.presetChoice()->GetStringSelection(), L"unilatéral");
    EXPECT_EQ(d.kindChoice(EarsDialog::Right)->GetStringSelection(), L"aucune");

    struct Case {
        const char* mode;
        EarsPreset preset;
    };
    for (const Case& c : {Case{"bilatéral", EarsPreset::Bilateral}, Case{"bimodal", EarsPreset::Bimodal},
                          Case{"surdité unilatérale", EarsPreset::SingleSidedDeafness},
                          Case{"unilatéral", EarsPreset::Unilateral}}) {
        // Each preset name must fill the fields so that readFields gives exactly that preset's
        // ears. modeName must then map those ears back to the same name, so names and presets
        // round-trip.
        d.choosePreset(c.mode);
        wxString problem;
        ASSERT_TRUE(d.readFields(problem)) << problem;
        EXPECT_EQ(d.setup().ears, Ears::preset(c.preset)) << c.mode;
        EXPECT_EQ(EarsDialog::modeName(d.setup().ears), wxString::FromUTF8(c.mode));
    }
    // Bimodal's acoustic ear shows its audiogram and aid, and only its kind's fields are usable.
    d.choosePreset("bimodal");
    // Audiogram field 6 is the 8000 Hz threshold, as the error message for that field below shows.
    EXPECT_EQ(d.audiogramField(EarsDialog::Right, 6)->GetValue(), L"110");
    EXPECT_EQ(d.aidChoice(EarsDialog::Right)->GetStringSelection(), L"NAL-R");
    EXPECT_TRUE(d.audiogramField(EarsDialog::Right, 0)->IsEnabled());
    EXPECT_FALSE(d.growthBox(EarsDialog::Right)->IsEnabled());
    EXPECT_FALSE(d.audiogramField(EarsDialog::Left, 0)->IsEnabled());

    // One ear changed: no preset any more, until the ears match one again.
    d.audiogramField(EarsDialog::Right, 0)->SetValue(L"45");
    EXPECT_EQ(d.presetChoice()->GetStringSelection(), L"personnalisé");
    // With the right ear also an implant, the ears again match bilatéral, so the preset name comes
    // back without being chosen.
    d.chooseKind(EarsDialog::Right, Ear::Kind::Implant);
    EXPECT_EQ(d.presetChoice()->GetStringSelection(), L"bilatéral");
    d.growthBox(EarsDialog::Left)->SetValue(true);
    d.chooseKind(EarsDialog::Left, Ear::Kind::Implant);  // the check box sends no event of its own here
    // The growth box was ticked before the kind change. It is read when chooseKind re-reads the
    // fields, so the left ear differs from the bilatéral preset and the name turns to
    // personnalisé.
    EXPECT_EQ(d.presetChoice()->GetStringSelection(), L"personnalisé");
}

TEST_F(EarsDialogFields, TypedValuesAreCheckedWithTheirReason)
{
    EarsDialog& d = dialog();
    d.choosePreset("bimodal");
    // The decimal comma is the decimal point.
    d.levelField()->SetValue(L"70,5");
    d.audiogramField(EarsDialog::Right, 2)->SetValue(L"62,5");
    // Field 0 of the left range is inputBaseDbSpl, the low end of the range. The 30 typed here is
    // why the range case below reports "de « 30 » à « 20 »".
    d.rangeField(EarsDialog::Left, 0)->SetValue(L"30");
    wxString problem;
    ASSERT_TRUE(d.readFields(problem)) << problem;
    EXPECT_DOUBLE_EQ(d.setup().ears.presentationLevelDbSpl, 70.5);
    EXPECT_DOUBLE_EQ(d.setup().ears.right.audiogram.thresholdsDbHl()[2], 62.5);
    EXPECT_DOUBLE_EQ(d.setup().ears.left.inputBaseDbSpl, 30.0);

    struct Bad {
        wxTextCtrl* field;
        const wchar_t* typed;
        const wchar_t* said;
    };
    // Each case makes one field wrong and expects readFields to fail with the exact message. A
    // null message marks the map file case: its text includes the reader's own error, so only its
    // opening words are checked.
    const Bad cases[] = {
        {d.levelField(), L"fort", L"Le niveau de présentation doit être un nombre de 0 à 130 dB SPL, pas « fort »."},
        {d.levelField(), L"131", L"Le niveau de présentation doit être un nombre de 0 à 130 dB SPL, pas « 131 »."},
        {d.audiogramField(EarsDialog::Right, 3), L"-20",
         L"Oreille droite : le seuil à 1000 Hz doit être un nombre de -10 à 130 dB HL, pas « -20 »."},
        {d.audiogramField(EarsDialog::Right, 6), L"",
         L"Oreille droite : le seuil à 8000 Hz doit être un nombre de -10 à 130 dB HL, pas «  »."},
        {d.rangeField(EarsDialog::Left, 1), L"20",
         L"Oreille gauche : la plage d'entrée doit aller d'un niveau à un niveau plus haut, de 0 à 130 dB SPL, "
         L"pas de « 30 » à « 20 »."},
        {d.mapField(EarsDialog::Left), L"absente.json", nullptr},
    };
    for (const Bad& c : cases) {
        // Each field gets its old value back after its case, so only one value is wrong at a time.
        // The range case depends on the 30 still being in place.
        const wxString before = c.field->GetValue();
        c.field->SetValue(c.typed);
        EXPECT_FALSE(d.readFields(problem)) << c.typed;
        if (c.said)
            EXPECT_EQ(problem, c.said);
        else
            EXPECT_TRUE(problem.StartsWith(L"Oreille gauche : la carte ne peut pas être lue.")) << problem;
        c.field->SetValue(before);
    }
    ASSERT_TRUE(d.readFields(problem)) << problem;
    // The ears read before are kept until the fields are right again.
    EXPECT_DOUBLE_EQ(d.setup().ears.presentationLevelDbSpl, 70.5);
}

TEST_F(EarsDialogFields, EarsFilesAreSavedAndOpenedAndBadOnesSaySo)
{
    EarsDialog& d = dialog();
    d.choosePreset("bimodal");
    d.levelField()->SetValue(L"55");
    const fs::path file = dir / "oreilles.json";
    // The saved file is read back through Ears::parse rather than the dialog, so the file itself
    // must hold the bimodal preset with only the presentation level changed.
    ASSERT_TRUE(d.saveTo(file.string()));
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    Ears written;
    std::string message;
    ASSERT_TRUE(Ears::parse(text, written, message)) << message;
    Ears expected = Ears::preset(EarsPreset::Bimodal);
    expected.presentationLevelDbSpl = 55;
    EXPECT_EQ(written, expected);

    // Switching to unilatéral first means openFrom has to bring back both the bimodal mode and the
    // 55 dB level.
    d.choosePreset("unilatéral");
    ASSERT_TRUE(d.openFrom(file.string()));
    EXPECT_EQ(d.presetChoice()->GetStringSelection(), L"bimodal");
    EXPECT_EQ(d.levelField()->GetValue(), L"55");

    // A bad file: the reader's message, and the fields stay as they were.
    const fs::path bad = dir / "mauvais.json";
    std::ofstream(bad) << R"({"format": "phonara-ears", "version": 1, "left": {"kind": "implant"},
                             "right": {"kind": "oreille"}})";
    // A failed open shows one message box; OK closes it, and its text is checked below.
    dialogs.expect(pressButton(wxID_OK));
    EXPECT_FALSE(d.openFrom(bad.string()));
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].message,
              wxString::FromUTF8("Fichier d'oreilles « " + bad.string() +
                                 " » : La clé « right.kind » doit valoir « implant », « acoustic », « normal » "
                                 "ou « none »."));
    // After the failed open, the preset choice still shows bimodal, so the bad file changed
    // nothing.
    EXPECT_EQ(d.presetChoice()->GetStringSelection(), L"bimodal");
    EXPECT_EQ(dialogs.unexpected, 0);
}

// With the default "unilatéral" the window simulates as it always has; with
// two ears it gives a stereo result, each channel the two-ear simulation's
// ear, saved as a two-channel 16-bit file.
TEST_F(EarsWindowTest, TwoEarsGiveAStereoResultSavedAsTwoChannels)
{
    const fs::path file = dir / "voix.wav";
    makeWav(file, "-r 20000 -b 16 -c 1", "synth 0.3 sine 300-3000");
    const wxTreeItemId opened = openSound(file);
    // With the default ears the result is mono and takes the first name, voix_cis0.wav. The
    // trailing "*" marks a result that has not been saved.
    const wxTreeItemId mono = simulateSelected();
    EXPECT_FALSE(soundOf(mono)->isStereo());
    EXPECT_EQ(label(mono), wxString::FromUTF8((dir / "voix_cis0.wav").string()) + L"*");

    struct Case {
        const char* mode;
        EarsPreset preset;
    };
    // Each later simulation of the same source takes the next number, so the two passes give
    // voix_cis1 and voix_cis2.
    int n = 1;
    for (const Case& c : {Case{"surdité unilatérale", EarsPreset::SingleSidedDeafness},
                          Case{"bilatéral", EarsPreset::Bilateral}}) {
        SCOPED_TRACE(c.mode);
        chooseEars([&](EarsDialog& d) { d.choosePreset(c.mode); });
        EXPECT_EQ(frame->currentEars().ears, Ears::preset(c.preset));
        clickItem(opened);
        const wxTreeItemId result = simulateSelected();
        ASSERT_TRUE(result.IsOk());
        SoundDoc* stereo = soundOf(result);
        ASSERT_TRUE(stereo->isStereo());
        const std::string name = (dir / ("voix_cis" + std::to_string(n++) + ".wav")).string();
        EXPECT_EQ(label(result), wxString::FromUTF8(name) + L" (stéréo)*");
        const std::vector<wxString> summary = summaryOf(result);
        EXPECT_NE(std::find(summary.begin(), summary.end(),
                            L"Oreilles : " + wxString::FromUTF8(c.mode) + L", 65,0 dB SPL"),
                  summary.end());

        // The seed in the summary lets the test rerun BinauralSimulator with default SimParams and
        // the chosen preset. Both ears must then match sample for sample.
        const long seed = seedOf(result);
        ASSERT_GT(seed, 0);
        const BinauralSimulator::Stereo expected =
            BinauralSimulator(SimParams(), EarsSetup::of(Ears::preset(c.preset)))
                .process(*soundOf(opened)->signal(), static_cast<std::int32_t>(seed));
        EXPECT_EQ(stereo->signal()->samples(), expected.left.samples());
        EXPECT_EQ(stereo->rightSignal()->samples(), expected.right.samples());

        // Saved: the sound as two 16-bit channels at 20000 Hz, its parameters beside it.
        const fs::path saved = dir / "deux.wav";
        dialogs.expect(chooseFile(saved.string()));
        // On the second pass deux.par already exists from the first save, so the overwrite
        // question is expected and answered Yes.
        if (fs::exists(dir / "deux.par")) dialogs.expect(pressButton(wxID_YES));
        ASSERT_TRUE(menuCommand(wxID_SAVEAS));
        ASSERT_TRUE(pumpUntil([&] { return stereo->getState() == SoundState::Saved; }, 5000));
        EXPECT_TRUE(fs::exists(dir / "deux.par"));
        EXPECT_EQ(label(result), wxString::FromUTF8(saved.string()) + L" (stéréo)");
        std::ifstream in(saved, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The file is a 44-byte header plus 4 bytes per frame: two channels of two bytes each.
        ASSERT_EQ(bytes.size(), 44 + 4 * expected.left.length());
        // Reads a little-endian signed 16-bit value from two bytes at the given offset.
        auto word = [&](std::size_t at) {
            return static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                             static_cast<std::uint8_t>(bytes[at + 1]) << 8);
        };
        EXPECT_EQ(word(22), 2);                     // channels
        // Only the low half of the 32-bit rate field is read, which is enough for 20000.
        EXPECT_EQ(static_cast<std::uint16_t>(word(24)), 20000u);  // rate
        EXPECT_EQ(word(34), 16);                    // bits
        std::size_t wrong = 0;
        // Samples are interleaved, left then right, in each 4-byte frame. Every one must equal
        // pcm16Sample of the expected value, and wrong counts the frames that do not.
        for (std::uint32_t t = 0; t < expected.left.length(); ++t)
            wrong += word(44 + 4 * t) != pcm16Sample(expected.left[t]) ||
                     word(46 + 4 * t) != pcm16Sample(expected.right[t]);
        EXPECT_EQ(wrong, 0u);
    }
    // "surdité unilatérale": the right ear hears the sound itself.
    EXPECT_EQ(dialogs.unexpected, 0);
}

// A two-channel file gives each ear its own channel: with the right
// channel silent, the normal right ear hears nothing.
TEST_F(EarsWindowTest, AStereoFileGivesEachEarItsChannel)
{
    const fs::path file = dir / "gauche.wav";
    makeWav(file, "-D -r 20000 -b 16 -c 2", "synth 0.3 sine 300-3000 vol 0.5 remix 1 0");
    const wxTreeItemId opened = openSound(file);
    chooseEars([](EarsDialog& d) { d.choosePreset("surdité unilatérale"); });
    clickItem(opened);
    const wxTreeItemId result = simulateSelected();
    ASSERT_TRUE(result.IsOk());
    SoundDoc* stereo = soundOf(result);
    ASSERT_TRUE(stereo->isStereo());

    // This sink discards messages, so reading the file again for comparison shows nothing.
    struct Quiet : MessageSink {
        void show(const std::string&) override {}
    } quiet;
    // The file's two channels come back as first and second. They go to the simulator's two-input
    // process as left and right.
    const auto channels = loadSoundPerEar(file.string(), quiet);
    ASSERT_TRUE(channels);
    const BinauralSimulator::Stereo expected =
        BinauralSimulator(SimParams(), EarsSetup::of(Ears::preset(EarsPreset::SingleSidedDeafness)))
            .process(channels->first, channels->second, static_cast<std::int32_t>(seedOf(result)));
    EXPECT_EQ(stereo->signal()->samples(), expected.left.samples());
    EXPECT_EQ(stereo->rightSignal()->samples(), expected.right.samples());
    EXPECT_GT(stereo->signal()->energy(), 0.0);
    // With a silent right channel and a normal right ear, the right result has exactly zero
    // energy.
    EXPECT_EQ(stereo->rightSignal()->energy(), 0.0);
    EXPECT_EQ(dialogs.unexpected, 0);
}

// "Annuler" stops a two-ear run between its ears: no result, and the noise
// generator as it was.
TEST_F(EarsWindowTest, CancelStopsATwoEarRun)
{
    const fs::path file = dir / "voix.wav";
    // A 60-second sound keeps the two-ear run busy long enough to be cancelled partway through.
    makeWav(file, "-r 20000 -b 16 -c 1", "synth 60 sine 200-3000 vol 0.5");
    openSound(file);
    chooseEars([](EarsDialog& d) { d.choosePreset("bilatéral"); });
    // This is a copy of the shared noise generator's state, taken before the run.
    const NoiseGenerator before = NoiseGenerator::shared();

    CancelWhileSimulating cancelling;
    // The timer ticks every 5 ms and starts before the click, so it runs inside the simulation's
    // own event loop.
    cancelling.Start(5);
    click(control(MainFrame::ID_SIMULATE));
    ASSERT_TRUE(pumpUntil([&] { return cancelling.clicked && frame->IsEnabled(); }, 60000));
    pump(200);
    // Cancelling must add no item under the processed branch.
    EXPECT_TRUE(childrenOf(processedBranch()).empty());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Traitement du son annulé.");
    // Drawing three values from each copy compares the states: if they are equal, the cancelled
    // run left the shared generator where it was.
    NoiseGenerator after = NoiseGenerator::shared();
    NoiseGenerator expected = before;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(after.gaussian(), expected.gaussian());
    EXPECT_EQ(dialogs.unexpected, 0);
}

// A stereo result simulated again: two-ear ears give each ear its own
// channel, one implant hears the channels' mean, as a two-channel file.
TEST_F(EarsWindowTest, AStereoSoundIsSimulatedEarByEar)
{
    const fs::path file = dir / "voix.wav";
    makeWav(file, "-r 20000 -b 16 -c 1", "synth 0.3 sine 300-3000 vol 0.5");
    openSound(file);
    chooseEars([](EarsDialog& d) { d.choosePreset("surdité unilatérale"); });
    const wxTreeItemId first = simulateSelected();
    ASSERT_TRUE(first.IsOk());
    const SoundDoc* heard = soundOf(first);
    ASSERT_TRUE(heard->isStereo());

    chooseEars([](EarsDialog& d) { d.choosePreset("bilatéral"); });
    clickItem(first);
    const wxTreeItemId again = simulateSelected();
    ASSERT_TRUE(again.IsOk());
    const SoundDoc* both = soundOf(again);
    ASSERT_TRUE(both->isStereo());
    // A result simulated again keeps its name and adds a second _cis0.
    EXPECT_EQ(label(again), wxString::FromUTF8((dir / "voix_cis0_cis0.wav").string()) + L" (stéréo)*");
    // Bilateral ears on a stereo sound take its left and right channels as their two inputs.
    const BinauralSimulator::Stereo expected =
        BinauralSimulator(SimParams(), EarsSetup::of(Ears::preset(EarsPreset::Bilateral)))
            .process(*heard->signal(), *heard->rightSignal(), static_cast<std::int32_t>(seedOf(again)));
    EXPECT_EQ(both->signal()->samples(), expected.left.samples());
    EXPECT_EQ(both->rightSignal()->samples(), expected.right.samples());

    chooseEars([](EarsDialog& d) { d.choosePreset("unilatéral"); });
    clickItem(first);
    // The shared generator is copied just before the one-ear run, so BlockProcessor can repeat
    // that run with the same noise.
    NoiseGenerator noise = NoiseGenerator::shared();
    const wxTreeItemId mono = simulateSelected();
    ASSERT_TRUE(mono.IsOk());
    ASSERT_FALSE(soundOf(mono)->isStereo());
    const std::shared_ptr<const Signal> mean = heard->monoSignal();
    // One implant is given the sound's monoSignal as its source.
    EXPECT_EQ(soundOf(mono)->sourceSignal()->samples(), mean->samples());
    const std::optional<Signal> oneEar = BlockProcessor(SimParams(), kWorkingRate).process(*mean, noise);
    ASSERT_TRUE(oneEar);
    EXPECT_EQ(soundOf(mono)->signal()->samples(), oneEar->samples());
    EXPECT_EQ(dialogs.unexpected, 0);
}

// "Ajouter du bruit..." on a stereo result mixes as phonara-sim --ears
// --snr does: one noise in both ears, a stereo sound with the usual name
// and summary.
TEST_F(EarsWindowTest, NoiseAddedToAStereoSoundIsInBothEars)
{
    const fs::path file = dir / "voix.wav";
    makeWav(file, "-r 20000 -b 16 -c 1", "synth 0.5 sine 300-3000 vol 0.5");
    const fs::path bruit = dir / "bruit.wav";
    makeWav(bruit, "-r 20000 -b 16 -c 1", "synth 0.3 pinknoise vol 0.4");
    openSound(file);
    chooseEars([](EarsDialog& d) { d.choosePreset("surdité unilatérale"); });
    const wxTreeItemId result = simulateSelected();
    ASSERT_TRUE(result.IsOk());
    const SoundDoc* stereo = soundOf(result);

    // The noise dialog gets the noise file, an SNR of 0 and a seed of 3, then returns OK as if
    // confirmed.
    dialogs.expect([&](wxDialog& shown) {
        auto& dialog = dynamic_cast<AddNoiseDialog&>(shown);
        dialog.setNoiseFile(wxString::FromUTF8(bruit.string()));
        dialog.setSnrText(L"0");
        dialog.setSeedText(L"3");
        return int(wxID_OK);
    });
    ASSERT_TRUE(menuCommand(MainFrame::ID_ADD_NOISE));
    pump(100);
    const std::vector<wxTreeItemId> inputs = childrenOf(unprocessedBranch());
    // The noisy sound is added as the last item of the unprocessed branch.
    const wxTreeItemId noisy = inputs.back();
    EXPECT_EQ(label(noisy), wxString::FromUTF8((dir / "voix_cis0_snr0.wav").string()) + L" (stéréo)*");
    const SoundDoc* mixed = soundOf(noisy);
    ASSERT_TRUE(mixed->isStereo());
    // The mix is in the Recorded state, not Saved.
    EXPECT_EQ(mixed->getState(), SoundState::Recorded);
    const std::vector<wxString> summary = summaryOf(noisy);
    // The summary has three lines. The first names the stereo result the noise was added to.
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[0], L"Origine du son: " + wxString::FromUTF8((dir / "voix_cis0.wav").string()));

    std::string error;
    const std::optional<Signal> noise = loadSound(bruit.string(), error);
    ASSERT_TRUE(noise) << error;
    // This NoiseCondition uses the same noise, an SNR of 0 and seed 3. mixEars fills
    // row.noiseOffset, and the third summary line must show that offset.
    const NoiseCondition condition(std::make_shared<const Signal>(*noise), "", 0.0, 3);
    ManifestRow row;
    const auto [left, right] = condition.mixEars(*stereo->signal(), *stereo->rightSignal(), row);
    EXPECT_TRUE(summary[2].Contains(L"décalage du bruit = " + wxString::FromUTF8(row.noiseOffset) + L" "))
        << summary[2];
    ASSERT_EQ(mixed->signal()->length(), left.length());
    // Each ear must match the mix within 1e-12 at every sample.
    for (std::uint32_t t = 0; t < left.length(); ++t) {
        ASSERT_NEAR((*mixed->signal())[t], left[t], 1e-12) << t;
        ASSERT_NEAR((*mixed->rightSignal())[t], right[t], 1e-12) << t;
    }

    // The views show its two ears, without a source it does not have.
    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));
    ViewsFrame* views = frame->viewsWindow();
    ASSERT_NE(views, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return views->upToDate() && views->canvas()->views(); }, 10000));
    const SoundViews* shown = views->canvas()->views();
    EXPECT_TRUE(shown->stereo());
    // The views have no source because the mix was not simulated from a source sound.
    EXPECT_EQ(shown->source, nullptr);
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(EarsWindowTest, TheViewsWindowShowsBothEars)
{
    const fs::path file = dir / "voix.wav";
    makeWav(file, "-r 20000 -b 16 -c 1", "synth 0.3 sine 300-3000");
    openSound(file);
    chooseEars([](EarsDialog& d) { d.choosePreset("surdité unilatérale"); });
    const wxTreeItemId result = simulateSelected();
    ASSERT_TRUE(result.IsOk());

    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));
    ViewsFrame* views = frame->viewsWindow();
    ASSERT_NE(views, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return views->upToDate() && views->canvas()->views(); }, 10000));
    const SoundViews* shown = views->canvas()->views();
    ASSERT_TRUE(shown->stereo());
    // A two-ear simulation result has its own ear, a right ear and a source.
    ASSERT_TRUE(shown->own && shown->right && shown->source);
    EXPECT_GT(shown->right->frameCount(), 0u);
    EXPECT_EQ(shown->own->frameCount(), shown->right->frameCount());
    // The right ear (a normal ear) hears the tone; it is no copy of the left (the implant).
    const std::size_t middle = shown->own->frameCount() / 2;
    // Bin 20 of the middle frame differs between the two ears, so the right view is not a copy of
    // the left.
    EXPECT_NE(shown->own->frame(middle)[20], shown->right->frame(middle)[20]);
    const FigureLayout layout = FigureLayout::arrange(*shown, 800, 600, 1, {0, 0.3});
    // The layout has spectrogram panels for both ears and no electrodogram panel.
    EXPECT_NE(layout.panel(PanelKind::RightSpectrogram), nullptr);
    EXPECT_NE(layout.panel(PanelKind::OwnSpectrogram), nullptr);
    EXPECT_EQ(layout.panel(PanelKind::Electrodogram), nullptr);
    EXPECT_EQ(dialogs.unexpected, 0);
}

}  // namespace
}  // namespace phonara::test
