// SPDX-License-Identifier: GPL-3.0-or-later
// The sound commands driven through the real window: open, simulate with the
// summary lines, save and save-as with the parameter file beside the sound,
// close and quit confirmations, the selection rule, play, a file that cannot
// be read, and the parameter-file commands.

#include "tests/gui/MainFrameTestSupport.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/treectrl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

const wxString kCloseQuestion =
    L"Vous n'avez pas sauvegardé ce fichier. Êtes-vous sûr que vous voulez le fermer ?";
const wxString kQuitQuestion =
    L"Il y a des fichiers non sauvegardés. Êtes-vous sûr que vous voulez quitter le programme ?";

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The system's reason, in the program's language.
wxString reason(int error) { return wxString::FromUTF8(std::strerror(error)); }

class SoundCommandsTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        startWithHelpFile();
        voix = dir / "voix.wav";
        makeWav(voix, "-r 20000 -b 16 -c 1", "synth 0.3 sine 440 vol 0.5");
    }

    wxString path(const fs::path& file) const { return wxString::FromUTF8(file.string()); }

    // The eight controls that follow the selection, all on or all off.
    void expectSoundCommands(bool on)
    {
        EXPECT_EQ(control(MainFrame::ID_PLAY)->IsEnabled(), on);
        EXPECT_EQ(control(MainFrame::ID_STOP)->IsEnabled(), on);
        EXPECT_EQ(control(MainFrame::ID_SIMULATE)->IsEnabled(), on);
        for (int id : {wxID_SAVE, wxID_CLOSE}) EXPECT_EQ(toolEnabled(id), on) << id;
        for (int id : {wxID_SAVE, wxID_SAVEAS, wxID_CLOSE}) EXPECT_EQ(menuEnabled(id), on) << id;
    }

    fs::path voix;
};

TEST_F(SoundCommandsTest, OpenThenSimulateAddsAProcessedSoundWithItsSummary)
{
    const wxTreeItemId opened = openSound(voix);
    ASSERT_TRUE(opened.IsOk());
    ASSERT_EQ(dialogs.seen.size(), 1u);
    const SeenDialog& open = dialogs.seen[0];
    EXPECT_EQ(open.kind, "file");
    EXPECT_EQ(open.message, L"Choisissez un fichier WAV");
    // WAV first, then every format read, in both cases, then anything.
    EXPECT_TRUE(open.wildcard.StartsWith(L"Fichiers WAV (*.wav)|*.wav|Tous les sons (*.wav;*.flac;"));
    for (const wchar_t* ext : {L"*.flac;*.FLAC", L"*.mp3;*.MP3", L"*.ogg;*.OGG", L"*.aiff;*.AIFF", L"*.caf;*.CAF"})
        EXPECT_TRUE(open.wildcard.Contains(ext)) << ext;
    EXPECT_TRUE(open.wildcard.EndsWith(L"|Tous les fichiers (*)|*"));
    EXPECT_EQ(open.style & (wxFD_OPEN | wxFD_SAVE | wxFD_CHANGE_DIR | wxFD_MULTIPLE),
              wxFD_OPEN | wxFD_CHANGE_DIR | wxFD_MULTIPLE);  // several files at once
    EXPECT_EQ(open.filename, L"");

    EXPECT_EQ(label(opened), path(voix));  // opened sounds never carry the marker
    EXPECT_EQ(selection(), opened);
    ASSERT_NE(soundOf(opened), nullptr);
    EXPECT_EQ(soundOf(opened)->getState(), SoundState::Loaded);
    expectSoundCommands(true);

    const wxTreeItemId processed = simulateSelected();
    ASSERT_TRUE(processed.IsOk());
    EXPECT_EQ(label(processed), path(dir / "voix_cis0.wav") + L"*");
    EXPECT_EQ(selection(), processed);
    EXPECT_EQ(soundOf(processed)->getState(), SoundState::Processed);
    EXPECT_FALSE(tree()->IsExpanded(processed));
    EXPECT_TRUE(frame->IsEnabled());
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Traitement du son terminé.");

    const std::vector<wxTreeItemId> lines = childrenOf(processed);
    const wxString expected[] = {
        L"Origine du son: " + path(voix),
        L"fStimulation = 1800.00; fMin = 300.0; fMax = 8500.0; longueur-ic = 30.00",
        L"n-canaux-ic = 12; n-insérés-ic = 12; n-of-m = 12",
        L"interaction = 2.0000; frequence de coupure = 2000.0",
        L"Détection de l'Enveloppe = Hilbert + FIR; Synchronisation = 1.00; EAS = No; "
        L"Déplacement de Fréquences = No",
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(label(lines[i]), expected[i]);
        EXPECT_EQ(soundOf(lines[i]), nullptr);
        EXPECT_FALSE(tree()->ItemHasChildren(lines[i]));
    }

    // A second run on the same source takes the next number.
    clickItem(opened);
    EXPECT_EQ(label(simulateSelected()), path(dir / "voix_cis1.wav") + L"*");
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(SoundCommandsTest, SeveralFilesChosenAtOnceAreOpenedInTurn)
{
    const fs::path second = dir / "deux.wav", broken = dir / "casse.wav";
    makeWav(second, "-r 20000 -b 16 -c 1", "synth 0.2 sine 500");
    { std::ofstream(broken) << "pas un son"; }
    dialogs.expect(pressButton(wxID_OK));
    frame->openFiles({voix.string(), broken.string(), second.string()});
    pump(100);
    const std::vector<wxTreeItemId> sounds = childrenOf(unprocessedBranch());
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(label(sounds[0]), path(voix));
    EXPECT_EQ(label(sounds[1]), path(second));
    EXPECT_EQ(selection(), sounds[1]);
    ASSERT_EQ(dialogs.seen.size(), 1u);  // the one that could not be read says why
    EXPECT_NE(dialogs.seen[0].message.Find(L"casse.wav"), wxNOT_FOUND);
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(SoundCommandsTest, SelectingALineOrABranchDisablesTheSoundCommands)
{
    const wxTreeItemId opened = openSound(voix);
    const wxTreeItemId processed = simulateSelected();
    tree()->Expand(processed);
    pump(100);

    const wxTreeItemId noSound[] = {childrenOf(processed).at(2), processedBranch(), unprocessedBranch(),
                                    tree()->GetRootItem()};
    for (const wxTreeItemId& item : noSound) {
        SCOPED_TRACE(label(item).utf8_str().data());
        clickItem(opened);
        expectSoundCommands(true);
        clickItem(item);
        expectSoundCommands(false);
        EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());
        // Save and close are out of reach from the keyboard too.
        pressKey('S', wxMOD_CONTROL);
        EXPECT_TRUE(dialogs.seen.size() == 1u);  // only the open dialog so far
    }
    clickItem(processed);
    expectSoundCommands(true);
}

TEST_F(SoundCommandsTest, SaveWritesTheParametersBesideThenAsksOnceTheFileExists)
{
    openSound(voix);
    const wxTreeItemId processed = simulateSelected();
    const fs::path wav = dir / "voix_cis0.wav";
    const fs::path par = dir / "voix_cis0.par";
    ASSERT_FALSE(fs::exists(wav));

    pressKey('S', wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(wav); }, 3000));
    EXPECT_EQ(dialogs.seen.size(), 1u);  // the open dialog only: no question
    EXPECT_TRUE(fs::exists(par));
    EXPECT_EQ(readText(par).substr(0, 11), "rate = 1800");
    EXPECT_GT(fs::file_size(wav), 44u);
    EXPECT_EQ(label(processed), path(wav));
    EXPECT_EQ(soundOf(processed)->getState(), SoundState::Saved);

    // The file exists now: saving again goes through the dialog. Cancelled,
    // nothing changes.
    const auto writtenAt = fs::last_write_time(wav);
    dialogs.expect(cancel());
    pressKey('S', wxMOD_CONTROL);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    const SeenDialog& saveAs = dialogs.seen[1];
    EXPECT_EQ(saveAs.kind, "file");
    EXPECT_EQ(saveAs.message, L"Sauvegarder sous");
    EXPECT_EQ(saveAs.directory, path(dir));
    EXPECT_EQ(saveAs.filename, L"voix_cis0");
    EXPECT_EQ(saveAs.wildcard, L"Fichiers WAV (*.wav)|*.wav");
    EXPECT_EQ(saveAs.style & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR),
              wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
    EXPECT_EQ(fs::last_write_time(wav), writtenAt);
    EXPECT_EQ(label(processed), path(wav));

    // Save as elsewhere, a new result: the sound and its parameters land in
    // the chosen folder.
    clickItem(childrenOf(unprocessedBranch()).at(0));
    const wxTreeItemId second = simulateSelected();
    fs::create_directory(dir / "sortie");
    const fs::path other = dir / "sortie" / "copie.wav";
    dialogs.expect(chooseFile(other.string()));
    pressKey('S', wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(other); }, 3000));
    EXPECT_TRUE(fs::exists(dir / "sortie" / "copie.par"));
    EXPECT_EQ(label(second), path(other));
}

TEST_F(SoundCommandsTest, AFailedSaveKeepsTheUnsavedMarker)
{
    fs::create_directory(dir / "sons");
    const fs::path source = dir / "sons" / "voix.wav";
    fs::copy_file(voix, source);
    openSound(source);
    const wxTreeItemId processed = simulateSelected();
    fs::remove_all(dir / "sons");  // nowhere to write the result any more

    dialogs.expect(pressButton(wxID_OK));  // the document says why
    dialogs.expect(pressButton(wxID_OK));  // and the window, for the parameter file
    pressKey('S', wxMOD_CONTROL);
    ASSERT_EQ(dialogs.seen.size(), 3u);
    EXPECT_EQ(dialogs.seen[1].message,
              L"On n'a pas pu ouvrir le fichier " + path(dir / "sons" / "voix_cis0.wav") + L" pour écriture.");
    EXPECT_EQ(dialogs.seen[2].message, L"On n'a pas pu écrire le fichier de paramètres " +
                                           path(dir / "sons" / "voix_cis0.par") + L" (" + reason(ENOENT) + L").");
    EXPECT_EQ(label(processed), path(dir / "sons" / "voix_cis0.wav") + L"*");
    EXPECT_EQ(soundOf(processed)->getState(), SoundState::Processed);
}

TEST_F(SoundCommandsTest, SavingAnOpenedSoundAlwaysAsksWhereAndWritesNoParameters)
{
    const wxTreeItemId opened = openSound(voix);
    const fs::path copy = dir / "copie.wav";
    dialogs.expect(chooseFile(copy.string()));
    pressKey('S', wxMOD_CONTROL);
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.seen[1].message, L"Sauvegarder sous");
    EXPECT_EQ(dialogs.seen[1].directory, path(dir));
    EXPECT_EQ(dialogs.seen[1].filename, L"voix");
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(copy); }, 3000));
    EXPECT_FALSE(fs::exists(dir / "copie.par"));
    EXPECT_EQ(label(opened), path(copy));
    EXPECT_EQ(soundOf(opened)->getState(), SoundState::Saved);
}

TEST_F(SoundCommandsTest, ClosingAsksOnlyForUnsavedSounds)
{
    const wxTreeItemId opened = openSound(voix);
    const wxTreeItemId processed = simulateSelected();

    // No, Escape or the close box (cancel): the processed sound stays with
    // its summary; the safe answer is the default button.
    for (const int answer : {int(wxID_NO), int(wxID_CANCEL)}) {
        dialogs.seen.clear();
        dialogs.expect(pressButton(answer));
        ASSERT_TRUE(menuCommand(wxID_CLOSE));
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(dialogs.seen[0].message, kCloseQuestion);
        EXPECT_EQ(dialogs.seen[0].caption, L"Fermer");
        EXPECT_EQ(dialogs.seen[0].style & (wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION),
                  wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION);
        ASSERT_EQ(childrenOf(processedBranch()).size(), 1u) << answer;
        EXPECT_EQ(childrenOf(processed).size(), 5u);
    }

    // Yes: it goes, and with it its summary; nothing is selected that is a sound.
    dialogs.expect(pressButton(wxID_YES));
    ASSERT_TRUE(menuCommand(wxID_CLOSE));
    EXPECT_TRUE(childrenOf(processedBranch()).empty());
    pump(200);
    EXPECT_EQ(soundOf(selection()), nullptr);
    expectSoundCommands(false);

    // An opened sound closes at once.
    clickItem(opened);
    ASSERT_TRUE(menuCommand(wxID_CLOSE));
    EXPECT_TRUE(childrenOf(unprocessedBranch()).empty());
    EXPECT_EQ(dialogs.seen.size(), 2u);  // the last No or Escape, then Yes
}

TEST_F(SoundCommandsTest, QuittingAsksWhileAProcessedSoundIsUnsaved)
{
    const wxTreeItemId opened = openSound(voix);
    simulateSelected();

    // No, Escape or the close box: the program goes on with every sound.
    for (const int answer : {int(wxID_NO), int(wxID_CANCEL)}) {
        dialogs.seen.clear();
        dialogs.expect(pressButton(answer));
        pressKey('Q', wxMOD_CONTROL);
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(dialogs.seen[0].message, kQuitQuestion);
        EXPECT_EQ(dialogs.seen[0].caption, L"Fichiers non sauvegardés");
        EXPECT_EQ(dialogs.seen[0].style & (wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION),
                  wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION);
        pump(200);
        ASSERT_TRUE(frameAlive()) << answer;
        EXPECT_EQ(childrenOf(unprocessedBranch()).size(), 1u);
        EXPECT_EQ(childrenOf(processedBranch()).size(), 1u);
    }

    dialogs.expect(pressButton(wxID_YES));
    pressKey('Q', wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return !frameAlive(); }, 3000));
    EXPECT_EQ(dialogs.seen.size(), 2u);
    (void)opened;
}

TEST_F(SoundCommandsTest, QuittingWithOnlyOpenedAndSavedSoundsAsksNothing)
{
    openSound(voix);
    simulateSelected();
    pressKey('S', wxMOD_CONTROL);  // the new file does not exist yet: saved at once
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(dir / "voix_cis0.wav"); }, 3000));
    pressKey('Q', wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return !frameAlive(); }, 3000));
    EXPECT_EQ(dialogs.seen.size(), 1u);
}

TEST_F(SoundCommandsTest, PlayRunsInTheBackgroundToTheEndAndGivesTheButtonsBack)
{
    const fs::path played = fs::path(std::getenv("PHONARA_TEST_AUDIO_DIR")) / "played.wav";
    std::error_code ignored;
    fs::remove(played, ignored);
    openSound(voix);
    click(control(MainFrame::ID_PLAY));
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(played) && fs::file_size(played) > 44 + 2 * 5000; }, 5000));
    EXPECT_TRUE(pumpUntil([&] { return control(MainFrame::ID_PLAY)->IsEnabled(); }, 5000));
    EXPECT_TRUE(control(MainFrame::ID_STOP)->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());
    EXPECT_EQ(frame->GetCursor().IsOk(), false);
}

TEST_F(SoundCommandsTest, AFileThatCannotBeOpenedLeavesNoItemAndOneTitledBoxSaysWhy)
{
    const fs::path bad = dir / "pas-un-son.wav";
    std::ofstream(bad) << "ceci n'est pas un fichier WAV\n";
    const fs::path flac = dir / "voix.flac";
    makeWav(flac, "-r 16000 -b 24 -c 2", "synth 0.3 sine 440 sine 550");
    const fs::path half = dir / "moitie.flac";
    const std::string whole = readText(flac);
    std::ofstream(half, std::ios::binary) << whole.substr(0, whole.size() / 2);
    const fs::path gone = dir / "disparu.wav";
    fs::copy_file(voix, gone);

    struct Case {
        fs::path file;
        std::function<void()> beforeOk;
        wxString message;
    };
    const Case cases[] = {
        {bad, {}, L"On n'a pas pu ouvrir le fichier " + path(bad) +
                      L"\nSon contenu n'est celui d'aucun format de son reconnu."},
        {gone, [&] { fs::remove(gone); }, L"On n'a pas pu ouvrir le fichier " + path(gone) + L"\n" + reason(ENOENT) + L"."},
        // Half a FLAC file: the decoder's reason follows in the same box.
        {half, {}, L"On n'a pas pu lire le signal du fichier " + path(half) + L"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        dialogs.seen.clear();
        dialogs.expect(chooseFile(c.file.string(), c.beforeOk));
        dialogs.expect(pressButton(wxID_OK));
        pressKey('O', wxMOD_CONTROL);
        pump(200);
        ASSERT_EQ(dialogs.seen.size(), 2u);
        EXPECT_EQ(dialogs.seen[1].kind, "message");
        EXPECT_EQ(dialogs.seen[1].caption, L"Ouvrir");
        EXPECT_TRUE(dialogs.seen[1].message.StartsWith(c.message)) << dialogs.seen[1].message.utf8_str();
        EXPECT_GT(dialogs.seen[1].message.length(), c.message.length() - 1);
        EXPECT_EQ(dialogs.seen[1].style & wxICON_ERROR, wxICON_ERROR);
        EXPECT_TRUE(childrenOf(unprocessedBranch()).empty());
        expectSoundCommands(false);
    }
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(SoundCommandsTest, OpensOtherFormatsAndDerivedNamesNeverCollide)
{
    const fs::path flac = dir / "voix.flac";
    makeWav(flac, "-r 16000 -b 24 -c 2", "synth 0.3 sine 440 sine 550");
    const wxTreeItemId opened = openSound(flac);
    ASSERT_TRUE(opened.IsOk());
    EXPECT_EQ(soundOf(opened)->getState(), SoundState::Loaded);
    EXPECT_EQ(soundOf(opened)->signal()->length(), 6000u);
    const wxTreeItemId processed = simulateSelected();
    ASSERT_TRUE(processed.IsOk());
    EXPECT_EQ(label(processed), path(dir / "voix_cis0.wav") + L"*");

    // voix.wav beside it derives the same base name: the next free number.
    openSound(voix);
    EXPECT_EQ(label(simulateSelected()), path(dir / "voix_cis1.wav") + L"*");
}

TEST_F(SoundCommandsTest, CancellingTheOpenDialogChangesNothing)
{
    dialogs.expect(cancel());
    pressKey('O', wxMOD_CONTROL);
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_TRUE(childrenOf(unprocessedBranch()).empty());
    expectSoundCommands(false);
}

TEST_F(SoundCommandsTest, ParametersReadFromAFileDriveTheNextSimulation)
{
    const fs::path params = dir / "reglages.par";
    std::ofstream(params) << "rate = 900\r\nfMin = 250\r\nfMax = 6000\r\nlength_ci = 25\r\n"
                             "n_chan_ci = 8\r\nn_inserted_ch = 6\r\nn_on = 4\r\ninteract_decay = 1.5\r\n"
                             "envelopeDetection = 1\r\nsynchronization = 0.5\r\neas = 1\r\n"
                             "cutoff_freq = 1000\r\nfreq_shift = 1\r\n";
    // A file that is gone by the time it is read: nothing changes.
    const fs::path gone = dir / "disparu.par";
    std::ofstream(gone) << "n_chan_ci = 3\r\n";
    dialogs.expect(chooseFile(gone.string(), [&] { fs::remove(gone); }));
    dialogs.expect(pressButton(wxID_OK));  // the message saying so
    ASSERT_TRUE(menuCommand(MainFrame::ID_READ_PARAMETERS));
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.seen[0].message, L"Choisissez un fichier de paramètres");
    EXPECT_EQ(dialogs.seen[0].wildcard, L"Fichier de paramètres (*.par)|*.par");
    EXPECT_EQ(dialogs.seen[0].style & (wxFD_OPEN | wxFD_SAVE | wxFD_CHANGE_DIR), wxFD_OPEN | wxFD_CHANGE_DIR);

    openSound(voix);
    wxTreeItemId processed = simulateSelected();
    EXPECT_EQ(label(childrenOf(processed).at(2)), L"n-canaux-ic = 12; n-insérés-ic = 12; n-of-m = 12");

    dialogs.expect(chooseFile(params.string()));
    ASSERT_TRUE(menuCommand(MainFrame::ID_READ_PARAMETERS));
    clickItem(childrenOf(unprocessedBranch()).at(0));
    processed = simulateSelected();
    const std::vector<wxTreeItemId> lines = childrenOf(processed);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(label(lines[1]), L"fStimulation = 900.00; fMin = 250.0; fMax = 6000.0; longueur-ic = 25.00");
    EXPECT_EQ(label(lines[2]), L"n-canaux-ic = 8; n-insérés-ic = 6; n-of-m = 4");
    EXPECT_EQ(label(lines[3]), L"interaction = 1.5000; frequence de coupure = 1000.0");
    EXPECT_EQ(label(lines[4]), L"Détection de l'Enveloppe = Rect-LP + IIR; Synchronisation = 0.50; EAS = Sí; "
                               L"Déplacement de Fréquences = Sí");
}

TEST_F(SoundCommandsTest, SavingTheParametersOffersANameFromTheSelection)
{
    // Nothing selected that is a sound: phonar.par in the working directory.
    const fs::path first = dir / "phonar.par";
    dialogs.expect(chooseFile(first.string()));
    ASSERT_TRUE(menuCommand(MainFrame::ID_SAVE_PARAMETERS));
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].message, L"Sauvegarder le fichier de paramètres");
    EXPECT_EQ(dialogs.seen[0].directory, path(dir));
    EXPECT_EQ(dialogs.seen[0].filename, L"phonar.par");
    EXPECT_EQ(dialogs.seen[0].wildcard, L"Fichier de paramètres (*.par)|*.par");
    EXPECT_EQ(dialogs.seen[0].style & (wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR),
              wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
    ASSERT_TRUE(fs::exists(first));
    EXPECT_EQ(readText(first),
              "rate = 1800\r\nfMin = 300\r\nfMax = 8500\r\nlength_ci = 30\r\nn_chan_ci = 12\r\n"
              "n_inserted_ch = 12\r\nn_on = 12\r\ninteract_decay = 2\r\nenvelopeDetection = 0\r\n"
              "synchronization = 1\r\neas = 0\r\ncutoff_freq = 2000\r\nfreq_shift = 0\r\n");

    // A sound selected: its base name.
    openSound(voix);
    dialogs.expect(cancel());
    ASSERT_TRUE(menuCommand(MainFrame::ID_SAVE_PARAMETERS));
    EXPECT_EQ(dialogs.seen.back().filename, L"voix");
}

TEST_F(SoundCommandsTest, ParameterFileFailuresNameTheFileAndTheReason)
{
    // Reading a file that is gone by then.
    const fs::path gone = dir / "disparu.par";
    std::ofstream(gone) << "n_chan_ci = 3\r\n";
    dialogs.expect(chooseFile(gone.string(), [&] { fs::remove(gone); }));
    dialogs.expect(pressButton(wxID_OK));
    ASSERT_TRUE(menuCommand(MainFrame::ID_READ_PARAMETERS));
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_EQ(dialogs.seen[1].message, L"On n'a pas pu lire le fichier de paramètres " + path(gone) +
                                           L" (" + reason(ENOENT) + L").");

    // Saving where a folder has taken the name meanwhile.
    const fs::path taken = dir / "pris.par";
    dialogs.expect(chooseFile(taken.string(), [&] { fs::create_directory(taken); }));
    dialogs.expect(pressButton(wxID_OK));
    ASSERT_TRUE(menuCommand(MainFrame::ID_SAVE_PARAMETERS));
    ASSERT_EQ(dialogs.seen.size(), 4u);
    EXPECT_EQ(dialogs.seen[3].message,
              L"On n'a pas pu écrire le fichier de paramètres " + path(taken) + L" (" + reason(EISDIR) + L").");

    // A processed sound saved, but not its parameter file.
    openSound(voix);
    const wxTreeItemId processed = simulateSelected();
    const fs::path par = dir / "voix_cis0.par";
    fs::create_directory(par);
    dialogs.expect(pressButton(wxID_OK));
    pressKey('S', wxMOD_CONTROL);
    ASSERT_TRUE(pumpUntil([&] { return dialogs.seen.size() == 6u; }, 3000));
    EXPECT_EQ(dialogs.seen[5].message, L"Le son a été sauvegardé dans " + path(dir / "voix_cis0.wav") +
                                           L", mais pas ses paramètres : on n'a pas pu écrire le fichier " +
                                           path(par) + L" (" + reason(EISDIR) + L").");
    EXPECT_EQ(soundOf(processed)->getState(), SoundState::Saved);
}

TEST_F(SoundCommandsTest, SaveAsksBeforeReplacingAParameterFileLeftFromEarlier)
{
    const fs::path par = dir / "voix_cis0.par";
    std::ofstream(par) << "rate = 500\r\n";
    openSound(voix);
    const wxTreeItemId processed = simulateSelected();

    dialogs.expect(pressButton(wxID_NO));
    pressKey('S', wxMOD_CONTROL);
    ASSERT_TRUE(pumpUntil([&] { return dialogs.seen.size() == 2u; }, 3000));
    EXPECT_EQ(dialogs.seen[1].message, L"Le fichier " + path(par) + L" existe déjà. Voulez-vous le remplacer ?");
    EXPECT_EQ(dialogs.seen[1].caption, L"Sauvegarder");
    EXPECT_EQ(dialogs.seen[1].style & (wxYES_NO | wxICON_EXCLAMATION), wxYES_NO | wxICON_EXCLAMATION);
    pump(200);
    EXPECT_EQ(readText(par), "rate = 500\r\n");
    EXPECT_FALSE(fs::exists(dir / "voix_cis0.wav"));
    EXPECT_EQ(label(processed), path(dir / "voix_cis0.wav") + L"*");

    dialogs.expect(pressButton(wxID_YES));
    pressKey('S', wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(dir / "voix_cis0.wav"); }, 3000));
    EXPECT_EQ(readText(par).substr(0, 11), "rate = 1800");
    EXPECT_EQ(soundOf(processed)->getState(), SoundState::Saved);
}

TEST_F(SoundCommandsTest, SaveAsNeverWritesASoundOverItsParametersNorReplacesThemUnasked)
{
    openSound(voix);
    const wxTreeItemId processed = simulateSelected();
    const wxString unsavedLabel = label(processed);

    // A ".par" name is the parameter file's own: refused, nothing written.
    const fs::path parName = dir / "p.par";
    dialogs.expect(chooseFile(parName.string()));
    dialogs.expect(pressButton(wxID_OK));
    pressKey('S', wxMOD_CONTROL | wxMOD_SHIFT);
    ASSERT_EQ(dialogs.seen.size(), 3u);
    EXPECT_EQ(dialogs.seen[2].message, L"Le nom " + path(parName) +
                                           L" est celui d'un fichier de paramètres : le son n'a pas été "
                                           L"sauvegardé. Choisissez un nom de son, par exemple en .wav.");
    EXPECT_EQ(dialogs.seen[2].caption, L"Sauvegarder sous");
    pump(200);
    EXPECT_FALSE(fs::exists(parName));
    EXPECT_EQ(label(processed), unsavedLabel);
    EXPECT_EQ(soundOf(processed)->getState(), SoundState::Processed);

    // A parameter file beside the new name: asked first, as "Sauvegarder"
    // does; No or Escape keep it and write nothing.
    const fs::path wav = dir / "autre.wav";
    const fs::path par = dir / "autre.par";
    std::ofstream(par) << "rate = 500\r\n";
    for (const int answer : {int(wxID_NO), int(wxID_CANCEL)}) {
        dialogs.seen.clear();
        dialogs.expect(chooseFile(wav.string()));
        dialogs.expect(pressButton(answer));
        pressKey('S', wxMOD_CONTROL | wxMOD_SHIFT);
        ASSERT_EQ(dialogs.seen.size(), 2u);
        EXPECT_EQ(dialogs.seen[1].message, L"Le fichier " + path(par) + L" existe déjà. Voulez-vous le remplacer ?");
        EXPECT_EQ(dialogs.seen[1].style & (wxYES_NO | wxNO_DEFAULT), wxYES_NO | wxNO_DEFAULT);
        pump(200);
        EXPECT_EQ(readText(par), "rate = 500\r\n");
        EXPECT_FALSE(fs::exists(wav)) << answer;
        EXPECT_EQ(label(processed), unsavedLabel);
    }
    dialogs.expect(chooseFile(wav.string()));
    dialogs.expect(pressButton(wxID_YES));
    pressKey('S', wxMOD_CONTROL | wxMOD_SHIFT);
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(wav); }, 3000));
    EXPECT_EQ(readText(par).substr(0, 11), "rate = 1800");
    EXPECT_EQ(label(processed), path(wav));
}

TEST_F(SoundCommandsTest, CloseHasNoAcceleratorAndAboutNoHelpText)
{
    // Ctrl+W is the toolkit's stock accelerator for a close item: it must not
    // close the sound.
    openSound(voix);
    pressKey('W', wxMOD_CONTROL);
    pump(300);
    EXPECT_EQ(childrenOf(unprocessedBranch()).size(), 1u);
    EXPECT_TRUE(dialogs.seen.size() == 1u);

    // Highlighting "A propos..." shows an empty help text.
    wxStatusBar* bar = frame->GetStatusBar();
    bar->SetStatusText(L"avant", 0);
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, wxID_ABOUT);
    highlight.SetEventObject(frame);
    frame->ProcessWindowEvent(highlight);
    EXPECT_EQ(bar->GetStatusText(0), L"");
    // Another item shows its own help, as before.
    wxMenuEvent other(wxEVT_MENU_HIGHLIGHT, wxID_OPEN);
    other.SetEventObject(frame);
    frame->ProcessWindowEvent(other);
    EXPECT_EQ(bar->GetStatusText(0), L"Ouvrir un fichier WAV");
}

}  // namespace
}  // namespace phonara::test
