// SPDX-License-Identifier: GPL-3.0-or-later
// The window in English: under PHONARA_LANG=en every text of the menus, the
// toolbar, the main window and each dialog comes from the English catalog (no
// French word left), the start-up check speaks English and checks
// phonar-en.chm; and the "Langue" choice applies from the next start.

#include "gui/MainFrame.h"
#include "gui/FigureCanvas.h"
#include "gui/ViewsFrame.h"
#include "views/FigureLayout.h"
#include "tests/gui/MainFrameTestSupport.h"

#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobox.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

// The help file that the English start-up check accepts in this build.
fs::path englishHelpFile() { return fs::path(PHONARA_TEST_ENGLISH_HELP_FILE); }

// Letters and words that only French texts carry (the words matched whole).
// The language names of the "Langue" menu are each written in their own
// language, so "Français" is allowed there.
const wchar_t* const kFrenchLetters[] = {L"é", L"è", L"ê", L"à", L"ù", L"ç", L"ô", L"î", L"É", L"«", L"»"};
const wchar_t* const kFrenchWords[] = {
    L"le", L"la", L"les", L"des", L"du", L"un", L"une", L"et", L"ou", L"pas", L"de",
    L"Fichier", L"Ouvrir", L"Sauvegarder", L"Fermer", L"Quitter", L"Aide", L"Annuler", L"Vues",
    L"Carte", L"Enregistrer", L"Reproduire", L"Oui", L"Non", L"Erreur", L"Bienvenue", L"Langue",
    L"Choisissez", L"canaux", L"Bonne", L"Mauvaise", L"propos", L"paroi",
};

std::vector<wxString> frenchIn(const std::vector<wxString>& texts)
{
    std::vector<wxString> found;
    for (const wxString& text : texts) {
        if (text == L"Français") continue;
        bool french = false;
        for (const wchar_t* letter : kFrenchLetters) french = french || text.Find(letter) != wxNOT_FOUND;
        wxString spaced = text;
        for (const wchar_t* separator : {L"&", L"\t", L"\n", L"(", L")", L".", L":", L";", L"|", L"/", L"?"})
            spaced.Replace(separator, L" ");
        const wxString padded = L" " + spaced + L" ";
        for (const wchar_t* word : kFrenchWords) french = french || padded.Find(wxString(L" ") + word + L" ") != wxNOT_FOUND;
        if (french) found.push_back(text);
    }
    return found;
}

void addMenuTexts(const wxMenu* menu, std::vector<wxString>& texts)
{
    for (const wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        texts.push_back(item->GetItemLabel());
        texts.push_back(item->GetHelp());
        if (item->GetSubMenu()) addMenuTexts(item->GetSubMenu(), texts);
    }
}

// Every text a window and its children show: labels, tooltips, the entries
// of choices and radio boxes, list columns, menus, tools and status fields.
void addWindowTexts(wxWindow* window, std::vector<wxString>& texts)
{
    texts.push_back(window->GetLabel());
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(window)) texts.push_back(top->GetTitle());
    texts.push_back(window->GetToolTipText());
    if (auto* choice = dynamic_cast<wxChoice*>(window))
        for (unsigned i = 0; i < choice->GetCount(); ++i) texts.push_back(choice->GetString(i));
    if (auto* radio = dynamic_cast<wxRadioBox*>(window))
        for (unsigned i = 0; i < radio->GetCount(); ++i) texts.push_back(radio->GetString(i));
    if (auto* list = dynamic_cast<wxListCtrl*>(window))
        for (int c = 0; c < list->GetColumnCount(); ++c) {
            wxListItem column;
            column.SetMask(wxLIST_MASK_TEXT);
            list->GetColumn(c, column);
            texts.push_back(column.GetText());
        }
    if (auto* frame = dynamic_cast<wxFrame*>(window)) {
        if (wxMenuBar* bar = frame->GetMenuBar())
            for (std::size_t m = 0; m < bar->GetMenuCount(); ++m) {
                texts.push_back(bar->GetMenuLabel(m));
                addMenuTexts(bar->GetMenu(m), texts);
            }
        if (wxToolBar* tools = frame->GetToolBar())
            for (std::size_t t = 0; t < tools->GetToolsCount(); ++t) {
                const wxToolBarToolBase* tool = tools->GetToolByPos(int(t));
                texts.push_back(tool->GetLabel());
                texts.push_back(tool->GetShortHelp());
                texts.push_back(tool->GetLongHelp());
            }
        if (wxStatusBar* status = frame->GetStatusBar())
            for (int f = 0; f < status->GetFieldsCount(); ++f) texts.push_back(status->GetStatusText(f));
    }
    for (wxWindow* child : window->GetChildren()) addWindowTexts(child, texts);
}

class LanguageTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The choice is kept in a settings file of this test's own.
        config_ = new wxFileConfig(wxEmptyString, wxEmptyString, (dir / "reglages").string(), wxEmptyString,
                                   wxCONFIG_USE_LOCAL_FILE);
        previousConfig_.reset(wxConfigBase::Set(config_));
        for (const char* name : {"PHONARA_LANG", "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
        setenv("PHONARA_LANG", "en", 1);
    }
    void TearDown() override
    {
        ProgramTest::TearDown();
        for (const char* name : {"PHONARA_LANG", "LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}) unsetenv(name);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
        delete wxConfigBase::Set(previousConfig_.release());
    }

    void startInEnglish()
    {
        fs::copy_file(englishHelpFile(), dir / "phonar-en.chm");
        ASSERT_TRUE(startProgram());
        ASSERT_NE(frame, nullptr);
        frame->SetSize(20, 20, 900, 700);
        pump(200);
    }

    // Closes the main window and everything else, as the program's end would.
    void closeProgram()
    {
        std::vector<wxWindow*> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
        for (wxWindow* window : windows) window->Destroy();
        pumpUntil([] { return wxTopLevelWindows.empty(); }, 5000);
        frame = nullptr;
    }

    wxFileConfig* config_ = nullptr;

private:
    std::unique_ptr<wxConfigBase> previousConfig_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(LanguageTest, NoFrenchLeftInTheWindowItsMenusToolbarAndDialogs)
{
    startInEnglish();
    std::vector<wxString> texts;
    addWindowTexts(frame, texts);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabel(0), L"&File");
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), L"Welcome to Phonara (PHONAR)");

    // Each dialog, looked at while it is up, then cancelled.
    const auto inspect = [&](wxDialog& dialog) {
        addWindowTexts(&dialog, texts);
        return int(wxID_CANCEL);
    };
    for (const int command : {int(MainFrame::ID_CONFIGURE_PARAMETERS), int(MainFrame::ID_MAP), int(wxID_ABOUT)}) {
        dialogs.expect(inspect);
        ASSERT_TRUE(menuCommand(command)) << command;
        pump(100);
    }
    // File choosers and message boxes: their titles, messages and filters.
    for (const int command : {int(wxID_OPEN), int(MainFrame::ID_READ_PARAMETERS), int(MainFrame::ID_SAVE_PARAMETERS)}) {
        dialogs.expect(cancel());
        ASSERT_TRUE(menuCommand(command)) << command;
        pump(100);
    }
    dialogs.expect(pressButton(wxID_OK));  // no sound card here: live listening says why
    ASSERT_TRUE(menuCommand(MainFrame::ID_LIVE));
    pump(100);
    for (const SeenDialog& seen : dialogs.seen)
        for (const wxString& text : {seen.title, seen.message, seen.caption, seen.wildcard}) texts.push_back(text);

    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));
    pump(300);
    ViewsFrame* views = nullptr;
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* found = dynamic_cast<ViewsFrame*>(window)) views = found;
    ASSERT_NE(views, nullptr);
    addWindowTexts(views, texts);

    EXPECT_EQ(dialogs.unexpected, 0);
    EXPECT_GT(texts.size(), 150u);  // the walk really went through the windows
    for (const wxString& text : frenchIn(texts)) ADD_FAILURE() << "French text left: " << text.utf8_string();
}

// The views window of a processed sound: what the pointer shows over the
// electrodogram comes from the figure library, in English too.
TEST_F(LanguageTest, TheViewsWindowSaysWhatThePointerIsOverInEnglish)
{
    startInEnglish();
    const fs::path voice = dir / "voice.wav";
    makeWav(voice, "-r 20000 -b 16 -c 1", "synth 0.6 sine 300-2500 sine 900 vol 0.5");
    dialogs.expect(chooseFile(voice.string()));
    ASSERT_TRUE(menuCommand(wxID_OPEN));
    ASSERT_TRUE(pumpUntil([&] { return childrenOf(unprocessedBranch()).size() == 1; }, 5000));
    simulateSelected();
    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));
    ViewsFrame* views = frame->viewsWindow();
    ASSERT_NE(views, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return views->upToDate(); }, 10000));
    pump(50);
    FigureCanvas* canvas = views->canvas();
    ASSERT_NE(canvas->views(), nullptr);
    const wxSize size = canvas->GetClientSize();
    const FigureLayout layout = FigureLayout::arrange(*canvas->views(), size.x, size.y, canvas->pointScale(),
                                                      canvas->span());
    const Panel* electrodogram = layout.panel(PanelKind::Electrodogram);
    ASSERT_NE(electrodogram, nullptr);
    const Rect e = electrodogram->plot;
    wxMouseEvent hover(wxEVT_MOTION);
    hover.SetPosition({int(e.x + e.w / 2), int(e.y + e.h - 2)});
    canvas->ProcessWindowEvent(hover);
    const wxString text = views->GetStatusBar()->GetStatusText(0);
    EXPECT_TRUE(text.StartsWith(L"Time: ")) << text.utf8_string();
    EXPECT_NE(text.Find(L"Channel 1: analysis"), wxNOT_FOUND) << text.utf8_string();
    for (const wxString& french : frenchIn({text})) ADD_FAILURE() << "French text left: " << french.utf8_string();
}

TEST_F(LanguageTest, StartUpCheckSpeaksEnglishAndWantsTheEnglishHelpFile)
{
    // The French help file alone is not the English one.
    fs::copy_file(builtHelpFile(), dir / "phonar.chm");
    dialogs.expect(pressButton(wxID_OK));
    EXPECT_FALSE(startProgram());
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_TRUE(dialogs.seen[0].message.StartsWith(L"PHONAR cannot start because the help file is missing!\n"
                                                   L"A copy is installed with the program: "))
        << dialogs.seen[0].message.utf8_string();
    EXPECT_EQ(dialogs.seen[0].caption, L"Error");

    // A damaged English help file.
    fs::copy_file(englishHelpFile(), dir / "phonar-en.chm");
    fs::resize_file(dir / "phonar-en.chm", fs::file_size(dir / "phonar-en.chm") - 1);
    dialogs.expect(pressButton(wxID_OK));
    EXPECT_FALSE(startProgram());
    ASSERT_EQ(dialogs.seen.size(), 2u);
    EXPECT_TRUE(dialogs.seen[1].message.StartsWith(L"PHONAR cannot start because the help file is corrupt!\n"))
        << dialogs.seen[1].message.utf8_string();
}

TEST_F(LanguageTest, LangueChoiceIsSavedAndAppliesFromTheNextStart)
{
    // A French system, no choice saved yet: the window speaks French.
    unsetenv("PHONARA_LANG");
    setenv("LANG", "fr_FR.UTF-8", 1);
    fs::copy_file(builtHelpFile(), dir / "phonar.chm");
    ASSERT_TRUE(startProgram());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabel(0), L"&Fichier");
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(MainFrame::ID_LANGUAGE_FRENCH));

    dialogs.expect(pressButton(wxID_OK));
    ASSERT_TRUE(menuCommand(MainFrame::ID_LANGUAGE_ENGLISH));
    ASSERT_EQ(dialogs.seen.size(), 1u);
    EXPECT_EQ(dialogs.seen[0].message, L"Phonara sera en anglais au prochain démarrage.");
    // Nothing on screen changes until then.
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabel(0), L"&Fichier");
    wxString saved;
    EXPECT_TRUE(config_->Read("/Langue", &saved));
    EXPECT_EQ(saved, L"en");

    closeProgram();
    fs::copy_file(englishHelpFile(), dir / "phonar-en.chm");
    ASSERT_TRUE(startProgram());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabel(0), L"&File");
    EXPECT_TRUE(frame->GetMenuBar()->IsChecked(MainFrame::ID_LANGUAGE_ENGLISH));

    // PHONARA_LANG outranks the saved choice.
    closeProgram();
    setenv("PHONARA_LANG", "fr", 1);
    ASSERT_TRUE(startProgram());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetMenuBar()->GetMenuLabel(0), L"&Fichier");
}

}  // namespace
}  // namespace phonara::test
