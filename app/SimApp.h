// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object. Its one job: choose the language, refuse to start
// unless the help file of that language in the working directory (phonar.chm
// in French, phonar-en.chm in English) is the expected file (an MD5 digest set
// at build time for each), and otherwise create, size, decorate and show the
// main window. Everything else happens inside the main window.

#include <wx/app.h>

#include <memory>

class wxLocale;

namespace phonara {

class SimApp : public wxApp {
public:
    SimApp();
    ~SimApp() override;

    // Sets up the language of the program and the toolkit, runs the help-file check and
    // creates the main window; false (after a message box) ends the program.
    bool OnInit() override;
    int OnExit() override;

private:
    // Kept for the life of the program: the toolkit's own texts (message-box
    // buttons, file dialogs, the help viewer) follow it.
    std::unique_ptr<wxLocale> locale;
};

}  // namespace phonara
