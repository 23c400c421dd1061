// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up: the help-file check with its refusals, the main window right after
// start-up (texts, menus, toolbar, tree, enabled states, layout), the about box
// and quitting without unsaved sounds.

#include "tests/gui/MainFrameTestSupport.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

// Tests that drive the program through the ProgramTest fixture: each case prepares the scratch
// directory dir, starts the program with startProgram or startWithHelpFile, and inspects the
// result through the fixture's helpers such as frame, tree, control, toolEnabled and menuEnabled.
// Dialogs never wait for a user: dialogs.expect queues a handler that answers the next dialog
// shown, and dialogs.seen records the kind, message, caption and style of each one. The refusal
// cases require exactly one error box and no window left. The other cases check the main window's
// state and layout, the about box, help and quitting. kMissing is the exact text expected when no
// usable help file exists, with the installed path spliced in by literal concatenation.
const wxString kMissing = wxString::FromUTF8(
    "PHONAR ne peut pas démarrer parce que le fichier d'aide n'est pas présent!\n"
    "Une copie est installée avec le programme : " PHONARA_HELP_INSTALLED
    "\nLe fichier README du programme explique comment la construire et l'installer.");
// Expected when a help file is present but fails the check; it differs from kMissing only in the
// reason given in its first sentence.
const wxString kCorrupt = wxString::FromUTF8(
    "PHONAR ne peut pas démarrer parce que le fichier d'aide est corrompu!\n"
    "Une copie est installée avec le programme : " PHONARA_HELP_INSTALLED
    "\nLe fichier README du programme explique comment la construire et l'installer.");

using StartupTest = ProgramTest;

// One row of the refusal table: a name shown in the failure trace, a function that builds the bad
// help file inside the freshly emptied directory, and the message the refusal must show.
struct RefusalCase {
    const char* name;
    std::function<void(const fs::path& dir)> prepare;
    const wxString* message;
};

TEST_F(StartupTest, RefusesToStartWithoutTheGenuineHelpFile)
{
    // The first three rows leave no regular file named phonar.chm directly in dir and expect
    // kMissing; the last three put a file there whose bytes differ from the built one and expect
    // kCorrupt.
    const RefusalCase cases[] = {
        {"missing", [](const fs::path&) {}, &kMissing},
        {"a directory", [](const fs::path& d) { fs::create_directory(d / "phonar.chm"); }, &kMissing},
        {"only beside, not in the working directory",
         [](const fs::path& d) {
             // The genuine file one level below dir shows that a copy elsewhere does not count;
             // only the working directory itself is searched.
             fs::create_directory(d / "elsewhere");
             fs::copy_file(builtHelpFile(), d / "elsewhere" / "phonar.chm");
         },
         &kMissing},
        {"empty", [](const fs::path& d) { std::ofstream(d / "phonar.chm"); }, &kCorrupt},
        {"one byte changed",
         [](const fs::path& d) {
             // The rest of this case assumes the built file is longer than 100 bytes, so offset
             // 100 exists.
             fs::copy_file(builtHelpFile(), d / "phonar.chm");
             // Opened for both reading and writing in binary mode so one byte can be changed in
             // place without truncating the file.
             std::fstream f(d / "phonar.chm", std::ios::in | std::ios::out | std::ios::binary);
             f.seekg(100);
             // XOR with 0x01 flips the lowest bit, so the byte always differs from the original,
             // whatever its value.
             const char c = char(f.get() ^ 0x01);
             // get moved the position to 101, so the put position must be set back to 100 before
             // writing.
             f.seekp(100);
             f.put(c);
         },
         &kCorrupt},
        {"one byte longer",
         [](const fs::path& d) {
             fs::copy_file(builtHelpFile(), d / "phonar.chm");
             // Appending one zero byte keeps every original byte intact and makes the size one
             // larger, so a check of content alone would not catch it.
             std::ofstream(d / "phonar.chm", std::ios::app | std::ios::binary).put('\0');
         },
         &kCorrupt},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying dir before each row keeps an earlier row's file or directory from affecting the
        // next one.
        for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
        c.prepare(dir);
        // clear drops what the previous row recorded, so the size check below counts only this
        // start; expect then answers the single refusal box with OK.
        dialogs.clear();
        dialogs.expect(pressButton(wxID_OK));
        // A refusal means startProgram reports failure, no frame is kept and no top-level window
        // survives.
        EXPECT_FALSE(startProgram());
        EXPECT_EQ(frame, nullptr);
        EXPECT_TRUE(wxTopLevelWindows.empty());
        ASSERT_EQ(dialogs.seen.size(), 1u);
        EXPECT_EQ(dialogs.seen[0].kind, "message");
        EXPECT_EQ(dialogs.seen[0].message, *c.message);
        EXPECT_EQ(dialogs.seen[0].caption, L"Erreur");
        EXPECT_TRUE(dialogs.seen[0].style & wxICON_EXCLAMATION);
        // The refusal box may offer only OK, never a choice to go on.
        EXPECT_FALSE(dialogs.seen[0].style & (wxYES_NO | wxCANCEL));
    }
}

TEST_F(StartupTest, RefusesAnUnreadableHelpFile)
{
    // A regular file that opens but cannot be read, whoever runs the test:
    // the process's own memory, unmapped at address 0.
    fs::create_symlink("/proc/self/mem", dir / "phonar.chm");
    // Reading the process's memory at offset 0 fails, so the file is expected to count as corrupt
    // rather than missing.
    dialogs.expect(pressButton(wxID_OK));
    EXPECT_FALSE(startProgram());
    EXPECT_TRUE(wxTopLevelWindows.empty());
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].message, kCorrupt);

    // A file without read permission refuses only others than root.
    if (geteuid() == 0) return;
    // The symlink must go first, because copy_file with default options fails when the target
    // already exists.
    fs::remove(dir / "phonar.chm");
    fs::copy_file(builtHelpFile(), dir / "phonar.chm");
    // perms::none removes every read bit; root ignores permission bits, which is why the return
    // above skips this part for root.
    fs::permissions(dir / "phonar.chm", fs::perms::none);
    dialogs.clear();
    dialogs.expect(pressButton(wxID_OK));
    EXPECT_FALSE(startProgram());
    EXPECT_TRUE(wxTopLevelWindows.empty());
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].message, kCorrupt);
}

// French translations are active, yet numbers keep the C-style point: both wx formatting and the C
// library must still give "1.50", 2.75 and "0.5" instead of comma forms.
TEST_F(StartupTest, SpeaksFrenchButKeepsTheDecimalPoint)
{
    startWithHelpFile();
    EXPECT_EQ(wxGetTranslation(L"&Yes"), L"&Oui");
    EXPECT_EQ(wxGetTranslation(L"&No"), L"&Non");
    EXPECT_EQ(wxString::Format(L"%.2f", 1.5), L"1.50");
    EXPECT_EQ(std::strtod("2.75", nullptr), 2.75);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 0.5);
    EXPECT_STREQ(text, "0.5");
}

TEST_F(StartupTest, MainWindowRightAfterStartUp)
{
    // Copying the help file by hand, instead of calling startWithHelpFile, lets the test assert
    // the start's own result.
    fs::copy_file(builtHelpFile(), dir / "phonar.chm");
    ASSERT_TRUE(startProgram());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_EQ(frame->GetTitle(), L"Phonara v2.0");
    EXPECT_TRUE(frame->GetIcon().IsOk());

    // Asked for 300 x 300; the sizer's minimum size wins where it is larger.
    const wxSize minimum = frame->GetMinSize();
    // With a minimum of, say, 420 x 250, the frame ends up 420 x 300: each side takes the larger
    // of 300 and the minimum.
    EXPECT_GT(minimum.x, 300);
    EXPECT_EQ(frame->GetSize().x, std::max(300, minimum.x));
    EXPECT_EQ(frame->GetSize().y, std::max(300, minimum.y));

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 1);
    EXPECT_EQ(status->GetStatusText(0), L"Bienvenue au Phonara (PHONAR)");

    // The tree: the root expanded, with its two empty branches; no sound selected.
    const wxTreeItemId root = tree()->GetRootItem();
    EXPECT_EQ(label(root), L"Fichiers WAV");
    EXPECT_TRUE(tree()->IsExpanded(root));
    ASSERT_EQ(childrenOf(root).size(), 2u);
    EXPECT_EQ(label(unprocessedBranch()), L"WAVs Non Traités");
    EXPECT_EQ(label(processedBranch()), L"WAVs Traités");
    EXPECT_TRUE(childrenOf(unprocessedBranch()).empty());
    EXPECT_TRUE(childrenOf(processedBranch()).empty());
    // soundOf on the selection being null means no sound item is selected.
    EXPECT_EQ(soundOf(selection()), nullptr);
    // The tree is a direct child of the frame.
    EXPECT_EQ(tree()->GetParent(), frame);

    // Only open, record, the parameter commands, help, about and quit are usable.
    EXPECT_FALSE(control(MainFrame::ID_PLAY)->IsEnabled());
    EXPECT_FALSE(control(MainFrame::ID_STOP)->IsEnabled());
    EXPECT_TRUE(control(MainFrame::ID_RECORD)->IsEnabled());
    EXPECT_FALSE(control(MainFrame::ID_SIMULATE)->IsEnabled());
    // Save As has no toolbar tool, so it is checked only among the menu items below.
    for (int id : {wxID_SAVE, wxID_CLOSE}) EXPECT_FALSE(toolEnabled(id)) << id;
    for (int id : {int(wxID_OPEN), int(MainFrame::ID_CONFIGURE_PARAMETERS), int(wxID_HELP_CONTENTS)})
        EXPECT_TRUE(toolEnabled(id)) << id;
    for (int id : {wxID_SAVE, wxID_SAVEAS, wxID_CLOSE}) EXPECT_FALSE(menuEnabled(id)) << id;
    for (int id : {int(wxID_OPEN), int(wxID_EXIT), int(MainFrame::ID_CONFIGURE_PARAMETERS),
                   int(MainFrame::ID_READ_PARAMETERS), int(MainFrame::ID_SAVE_PARAMETERS), int(wxID_HELP_CONTENTS),
                   int(wxID_ABOUT)})
        EXPECT_TRUE(menuEnabled(id)) << id;

    // The buttons' tooltips and the simulation button's label.
    EXPECT_EQ(control(MainFrame::ID_PLAY)->GetToolTipText(), L"Reproduire");
    EXPECT_EQ(control(MainFrame::ID_STOP)->GetToolTipText(), L"Arrêter");
    EXPECT_EQ(control(MainFrame::ID_RECORD)->GetToolTipText(), L"Enregistrer");
    EXPECT_EQ(control(MainFrame::ID_SIMULATE)->GetToolTipText(), L"Commencer le traitement du son");
    EXPECT_EQ(control(MainFrame::ID_SIMULATE)->GetLabel(), L"&Commencer la Simulation");
    // The three transport controls must be picture buttons.
    for (int id : {MainFrame::ID_PLAY, MainFrame::ID_STOP, MainFrame::ID_RECORD})
        EXPECT_NE(dynamic_cast<wxBitmapButton*>(control(id)), nullptr) << id;
}

TEST_F(StartupTest, MenusCarryTheirLabelsAcceleratorsAndHelp)
{
    startWithHelpFile();
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_EQ(bar->GetMenuCount(), 3u);
    EXPECT_EQ(bar->GetMenuLabel(0), L"&Fichier");
    EXPECT_EQ(bar->GetMenuLabel(1), L"&Options");
    EXPECT_EQ(bar->GetMenuLabel(2), L"&Aide");

    struct Row {
        int id;  // wxID_SEPARATOR for a separator
        const wchar_t* label;
        const wchar_t* help;
    };
    // One vector per menu in menu-bar order, each listing its items top to bottom; a row with
    // empty help, such as About, leaves the help text unchecked.
    const std::vector<std::vector<Row>> menus = {
        {{wxID_OPEN, L"&Ouvrir...\tCtrl+O", L"Ouvrir un fichier WAV"},
         {wxID_SEPARATOR, L"", L""},
         {wxID_SAVE, L"&Sauvegarder\tCtrl+S", L"Sauvegarder le fichier WAV actuel"},
         {wxID_SAVEAS, L"Sauvegarder S&ous...\tShift+Ctrl+S",
          L"Sauvegarder avec un autre nom / dans un autre répertoire"},
         {wxID_CLOSE, L"&Fermer", L"Fermer le fichier WAV actuel"},
         {wxID_SEPARATOR, L"", L""},
         {MainFrame::ID_ADD_NOISE, L"Ajouter du &bruit...",
          L"Mélanger le son sélectionné avec un bruit à un rapport signal sur bruit donné"},
         {wxID_SEPARATOR, L"", L""},
         {wxID_EXIT, L"&Quitter\tCtrl+Q", L"Quitter le programme"}},
        {{MainFrame::ID_CONFIGURE_PARAMETERS, L"&Configurer les Paramètres...\tCtrl+P",
          L"Configurer les paramètres de simulation"},
         {wxID_SEPARATOR, L"", L""},
         {MainFrame::ID_READ_PARAMETERS, L"&Lire les Paramètres...", L"Lire un fichier de parmètres"},
         {wxID_SEPARATOR, L"", L""},
         {MainFrame::ID_SAVE_PARAMETERS, L"&Sauvegarder les Paramètres...", L"Sauvegarder les paramètres actuels"},
         {MainFrame::ID_MAP, L"C&arte...", L"Décrire l'implant d'une personne : électrodes, insertion, table"},
         {MainFrame::ID_EARS, L"&Oreilles...",
          L"Les deux oreilles de l'auditeur : implant, oreille acoustique, normale ou aucune"},
         {MainFrame::ID_DESCRIBE, L"Dé&crire la simulation...",
          L"Le paragraphe de méthodes des paramètres et de la carte actuels"},
         {wxID_SEPARATOR, L"", L""},
         {MainFrame::ID_VIEWS, L"&Vues\tCtrl+I",
          L"Montrer les spectrogrammes, l'électrodogramme et les bandes du son sélectionné"},
         {wxID_SEPARATOR, L"", L""},
         {MainFrame::ID_LIVE, L"Écoute en &direct\tCtrl+L",
          L"Écouter le microphone à travers l'implant simulé, ou arrêter l'écoute"},
         {MainFrame::ID_LISTENING_TEST, L"&Test d'écoute...",
          L"Mesurer le seuil de compréhension de la parole dans le bruit, avec ou sans simulation"},
         {wxID_SEPARATOR, L"", L""},
         {MainFrame::ID_LANGUAGE, L"&Langue", L"Choisir la langue du programme"}},
        {{wxID_HELP_CONTENTS, L"&Contenu\tF1", L"Montrer le contenu de l'aide"}, {wxID_ABOUT, L"&A propos...", L""}},
    };
    for (std::size_t m = 0; m < menus.size(); ++m) {
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        // Checking the counts first keeps menus[m][i++] inside the table while the items are
        // walked.
        ASSERT_EQ(items.size(), menus[m].size()) << "menu " << m;
        std::size_t i = 0;
        for (const wxMenuItem* item : items) {
            const Row& row = menus[m][i++];
            SCOPED_TRACE(wxString(row.label).utf8_str().data());
            if (row.id == wxID_SEPARATOR) {
                EXPECT_TRUE(item->IsSeparator());
                continue;
            }
            EXPECT_EQ(item->GetId(), row.id);
            EXPECT_EQ(item->GetKind(), wxITEM_NORMAL);
            // The item label includes the mnemonic ampersand and, after a tab, the accelerator
            // text.
            EXPECT_EQ(item->GetItemLabel(), row.label);
            // The toolkit gives a stock item without help its own (French) text.
            if (*row.help) {
                EXPECT_EQ(item->GetHelp(), row.help);
            }
        }
    }
}

TEST_F(StartupTest, ToolbarShowsFiveLabelledToolsThenTheLogo)
{
    startWithHelpFile();
    wxToolBar* tools = frame->GetToolBar();
    ASSERT_NE(tools, nullptr);
    EXPECT_TRUE(tools->HasFlag(wxTB_TEXT));
    EXPECT_TRUE(tools->HasFlag(wxTB_HORIZONTAL));
    // Both the toolbar's bitmap size and each button's bitmap below must be 32 x 32.
    EXPECT_EQ(tools->GetToolBitmapSize(), wxSize(32, 32));

    struct Tool {
        int id;  // wxID_SEPARATOR for a separator, MainFrame::ID_LOGO for the logo
        const wchar_t* label;
        const wchar_t* shortHelp;
        const wchar_t* longHelp;
    };
    // Ten positions in order: three file tools, a separator, Configure, a separator, Help, two
    // separators, then the logo control at the far end.
    const Tool expected[] = {
        {wxID_OPEN, L"Ouvrir", L"Ouvrir un fichier WAV", L"Ouvrir un fichier WAV (Ctrl+O)"},
        {wxID_SAVE, L"Sauvegarder", L"Sauvegarder le fichier WAV", L"Sauvegarder le fichier WAV (Ctrl+S)"},
        {wxID_CLOSE, L"Fermer", L"Fermer le fichier WAV", L"Fermer le fichier WAV"},
        {wxID_SEPARATOR, L"", L"", L""},
        {MainFrame::ID_CONFIGURE_PARAMETERS, L"Configurer", L"Configurer les paramètres",
         L"Configurer les paramètres de simulation (Ctrl+P)"},
        {wxID_SEPARATOR, L"", L"", L""},
        {wxID_HELP_CONTENTS, L"Aide", L"Montrer le contenu de l'aide", L"Montrer le contenu de l'aide (F1)"},
        {wxID_SEPARATOR, L"", L"", L""},
        {wxID_SEPARATOR, L"", L"", L""},
        {MainFrame::ID_LOGO, L"", L"", L""},
    };
    ASSERT_EQ(tools->GetToolsCount(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const Tool& want = expected[i];
        const wxToolBarToolBase* tool = tools->GetToolByPos(int(i));
        SCOPED_TRACE(i);
        if (want.id == wxID_SEPARATOR) {
            EXPECT_TRUE(tool->IsSeparator());
        } else if (want.id == MainFrame::ID_LOGO) {
            ASSERT_TRUE(tool->IsControl());
            // The logo is a control tool; casting to the base class accepts any static-bitmap
            // implementation, and its picture must measure 207 x 50.
            auto* logo = dynamic_cast<wxStaticBitmapBase*>(tool->GetControl());
            ASSERT_NE(logo, nullptr);
            EXPECT_EQ(logo->GetId(), MainFrame::ID_LOGO);
            EXPECT_EQ(logo->GetBitmap().GetSize(), wxSize(207, 50));
        } else {
            EXPECT_EQ(tool->GetId(), want.id);
            EXPECT_TRUE(tool->IsButton());
            EXPECT_EQ(tool->GetLabel(), want.label);
            EXPECT_EQ(tool->GetShortHelp(), want.shortHelp);
            EXPECT_EQ(tool->GetLongHelp(), want.longHelp);
            EXPECT_EQ(tool->GetNormalBitmap().GetSize(), wxSize(32, 32));
        }
    }
}

TEST_F(StartupTest, WideningGivesTheExtraWidthToTheTreeAndThePictureButtons)
{
    startWithHelpFile();
    wxWindow* simulate = control(MainFrame::ID_SIMULATE);
    wxWindow* play = control(MainFrame::ID_PLAY);
    wxWindow* stop = control(MainFrame::ID_STOP);
    wxWindow* record = control(MainFrame::ID_RECORD);
    wxWindow* panel = simulate->GetParent();
    // Two widths show that the layout follows each resize; pump lets the size events run before
    // measuring.
    for (int width : {900, 1200}) {
        frame->SetSize(width, 600);
        pump(200);
        SCOPED_TRACE(width);
        // Both the tree and the button panel must span the whole client width.
        EXPECT_EQ(tree()->GetSize().x, frame->GetClientSize().x);
        EXPECT_EQ(panel->GetSize().x, frame->GetClientSize().x);
        // The three picture buttons touch each other at the panel's left edge.
        EXPECT_EQ(play->GetPosition().x, 5);
        EXPECT_EQ(stop->GetPosition().x, play->GetRect().GetRight() + 1);
        EXPECT_EQ(record->GetPosition().x, stop->GetRect().GetRight() + 1);
        // The simulation button keeps its place at the right end, centred vertically.
        EXPECT_EQ(simulate->GetRect().GetRight() + 1 + 5, panel->GetClientSize().x);
        const int gap = simulate->GetPosition().x - (record->GetRect().GetRight() + 1);
        // The space between the record and simulation buttons is at least 300 plus two 5-pixel
        // margins, and it grows with the window.
        EXPECT_GE(gap, 300 + 5 + 5);
        const int top = simulate->GetPosition().y;
        const int bottom = panel->GetClientSize().y - simulate->GetRect().GetBottom() - 1;
        // An odd number of spare pixels cannot be split evenly, so top and bottom margins may
        // differ by one.
        EXPECT_LE(std::abs(top - bottom), 1);
    }
}

TEST_F(StartupTest, AboutBoxFromTheMenuAndFromTheLogo)
{
    startWithHelpFile();
    wxString credits;
    wxString allTexts;
    wxString title;
    wxSize size;
    // Called with the dialog once it is shown; it records title and size, then walks the children
    // in order: the first static text must read "Phonara", the second holds the credits, and all
    // texts are joined for the searches below. Returning wxID_OK ends the dialog.
    auto inspect = [&](wxDialog& dialog) {
        title = dialog.GetTitle();
        size = dialog.GetSize();
        EXPECT_EQ(dialog.GetParent(), frame);
        int texts = 0;
        for (wxWindow* child : dialog.GetChildren()) {
            if (auto* text = dynamic_cast<wxStaticText*>(child)) {
                if (texts == 0) {
                    EXPECT_EQ(text->GetLabel(), L"Phonara");
                } else if (texts == 1) {
                    credits = text->GetLabel();
                }
                allTexts += text->GetLabel() + L"\n";
                ++texts;
            }
        }
        EXPECT_EQ(texts, 5);
        auto* ok = dynamic_cast<wxButton*>(dialog.FindWindow(wxID_OK));
        EXPECT_NE(ok, nullptr);
        if (ok) {
            EXPECT_EQ(ok->GetLabel(), L"&OK");
        }
        return int(wxID_OK);
    };

    dialogs.expect(inspect);
    // The about box is handled synchronously, so dialogs.seen is complete as soon as menuCommand
    // returns.
    ASSERT_TRUE(menuCommand(wxID_ABOUT));
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].kind, "about");
    EXPECT_EQ(title, L"A propos...");
    EXPECT_GE(size.x, 505);
    EXPECT_GE(size.y, 303);
    // The credits begin with the version followed by three line breaks.
    EXPECT_TRUE(credits.StartsWith(L"version 2.0\n\n\n"));
    // One licence, said consistently, and the notices of the libraries linked.
    EXPECT_NE(allTexts.Find(L"GPL-3.0-or-later"), wxNOT_FOUND);
    // An "all rights reserved" phrase would contradict the free licence stated above.
    EXPECT_EQ(allTexts.Find(L"droits réservés"), wxNOT_FOUND);
    for (const wchar_t* library : {L"wxWidgets", L"FFTW", L"cairo", L"libsndfile", L"PortAudio", L"libsamplerate"})
        EXPECT_NE(allTexts.Find(library), wxNOT_FOUND) << library;

    dialogs.expect(inspect);
    wxToolBarToolBase* logoTool = frame->GetToolBar()->FindById(MainFrame::ID_LOGO);
    ASSERT_NE(logoTool, nullptr);
    // A click on the logo is handled through the event loop, so the test pumps for up to 3000 ms
    // until the second dialog has been recorded.
    click(logoTool->GetControl());
    ASSERT_TRUE(pumpUntil([&] { return dialogs.seen.size() == 2; }, 3000));
    EXPECT_EQ(dialogs.seen[1].kind, "about");

    // Each about box is destroyed once shown.
    pump(200);
    // Only the main frame may remain as a top-level window.
    EXPECT_EQ(wxTopLevelWindows.size(), 1u);
}

TEST_F(StartupTest, QuitWithNothingUnsavedEndsWithoutAQuestion)
{
    startWithHelpFile();
    // Ctrl+Q with no unsaved sound must close the frame; an empty dialogs.seen shows that no
    // confirmation was asked, since any dialog would have been recorded.
    pressKey('Q', wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return !frameAlive(); }, 3000));
    EXPECT_TRUE(dialogs.seen.empty());
}

TEST_F(StartupTest, HelpOpensFromF1AlsoAfterTheWorkingDirectoryMovedAndClosesWithTheProgram)
{
    startWithHelpFile();
    // A file dialog would have moved the working directory to the folder of
    // the last file chosen.
    fs::create_directory(dir / "sons");
    // phonar.chm is no longer in the current directory, yet F1 must still open help.
    fs::current_path(dir / "sons");
    pressKey(WXK_F1);
    // The help window appears as a second top-level window, and the last one in the list is taken
    // to be it.
    ASSERT_TRUE(pumpUntil([] { return wxTopLevelWindows.size() == 2; }, 5000));
    wxWindow* help = wxTopLevelWindows.GetLast()->GetData();
    EXPECT_NE(help, frame);
    EXPECT_TRUE(help->IsShown());
    EXPECT_TRUE(dialogs.seen.empty());

    // Quitting takes the help window along: the program really ends.
    ASSERT_TRUE(menuCommand(wxID_EXIT));
    // Empty wxTopLevelWindows shows that the help window closed together with the frame.
    EXPECT_TRUE(pumpUntil([] { return wxTopLevelWindows.empty(); }, 3000));
}

}  // namespace
}  // namespace phonara::test
