// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Driving the real program under Xvfb: the application object started in a
// scratch working directory, real clicks and keys through the toolkit's UI
// action simulator, and modal dialogs answered by a hook that records them.

#include "gui/MainFrame.h"
#include "sound/SoundDoc.h"

#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/string.h>
#include <wx/treebase.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class wxDialog;
class wxTreeCtrl;
class wxWindow;

namespace phonara::test {

// What a modal dialog showed, as far as the tests look at it.
struct SeenDialog {
    std::string kind;  // "message", "file", "about" or the C++ type name
    wxString title;
    wxString message;  // message box text or file dialog message
    wxString caption;  // message box caption
    long style = 0;    // message box or file dialog style
    wxString directory;
    wxString filename;
    wxString wildcard;
};

// Answers the program's modal dialogs in order, without showing them. A dialog
// nobody expected is cancelled and counted.
class DialogAnswers : public wxModalDialogHook {
public:
    using Answer = std::function<int(wxDialog&)>;

    void expect(Answer answer) { answers_.push_back(std::move(answer)); }
    std::size_t pendingAnswers() const { return answers_.size(); }
    void clear()
    {
        answers_.clear();
        seen.clear();
        unexpected = 0;
    }

    std::vector<SeenDialog> seen;
    int unexpected = 0;

protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog*) override {}

private:
    std::deque<Answer> answers_;
};

// Answers: a message box button (wxID_YES, wxID_NO, wxID_OK), a file chosen in
// a file dialog (GTK's open dialog only takes an existing file; `beforeOk`
// runs once it has, before the dialog returns), a cancelled dialog.
DialogAnswers::Answer pressButton(int id);
DialogAnswers::Answer chooseFile(const std::string& path, std::function<void()> beforeOk = {});
DialogAnswers::Answer cancel();

// Runs the event loop (events, timers, idle time) for `ms` milliseconds.
void pump(int ms = 100);
// When pump last ran: a program stuck in a nested modal loop stops calling it.
long long lastPumpMillis();
// Runs the event loop until `done` holds or `timeoutMs` has passed.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs);

// Real input through the X server.
void clickAt(const wxPoint& screenPoint);
void click(wxWindow* window);
void pressKey(int keyCode, int modifiers = 0);

// Writes a WAV file with sox; `effect` is what follows the output name,
// e.g. "synth 0.3 sine 440".
void makeWav(const std::filesystem::path& file, const std::string& format, const std::string& effect);

// The help file the build produced (the one the start-up check expects).
std::filesystem::path builtHelpFile();

// A fresh working directory per test; the program is started in it by
// startProgram(). TearDown destroys what is left and restores everything.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs SimApp::OnInit in the working directory; the main window, if any,
    // is `frame` afterwards.
    bool startProgram();
    // With the genuine help file, asserting that it starts.
    void startWithHelpFile();

    wxTreeCtrl* tree() const;
    wxWindow* control(int id) const;
    wxTreeItemId unprocessedBranch() const;
    wxTreeItemId processedBranch() const;
    std::vector<wxTreeItemId> childrenOf(const wxTreeItemId& item) const;
    SoundDoc* soundOf(const wxTreeItemId& item) const;
    wxTreeItemId selection() const;
    wxString label(const wxTreeItemId& item) const;
    // Selects an item with a real click on its label.
    void clickItem(const wxTreeItemId& item);
    // A menu command as the menu bar sends it; false when the item is disabled.
    bool menuCommand(int id);
    bool menuEnabled(int id) const;
    bool toolEnabled(int id) const;
    bool frameAlive() const;
    // Opens `path` through "Ouvrir..." (Ctrl+O) and returns the new item;
    // `then` answers the dialogs that opening shows.
    wxTreeItemId openSound(const std::filesystem::path& path, const std::vector<DialogAnswers::Answer>& then = {});
    // Simulates the selected sound with the simulation button.
    wxTreeItemId simulateSelected();

    std::filesystem::path dir;  // the working directory of this test
    DialogAnswers dialogs;
    MainFrame* frame = nullptr;

private:
    std::filesystem::path previousDir_;
};

}  // namespace phonara::test
