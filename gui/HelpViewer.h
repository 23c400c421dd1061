// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <wx/string.h>

#include <memory>

class wxHtmlHelpController;

namespace phonara {

// The help window of the program: the toolkit's HTML help controller showing
// the book stored in a CHM file, read through ChmFileSystemHandler.
//
// The viewer owns its controller, and the controller owns the help window it
// opens, so destroying the viewer closes the help window too.
class HelpViewer {
public:
    HelpViewer();
    ~HelpViewer();
    HelpViewer(const HelpViewer&) = delete;
    HelpViewer& operator=(const HelpViewer&) = delete;

    // Loads the book of the CHM file at absoluteChmPath, replacing any book
    // loaded before. The path must be absolute, so that the book still opens
    // after the file dialogs have changed the working directory. Returns false,
    // without showing or logging anything, when the file cannot be read as a
    // help book or its table of contents is empty; no book is loaded then.
    bool openBook(const wxString& absoluteChmPath);

    // Shows the help window on the book's table of contents; does nothing
    // while no book is loaded.
    void displayContents();

    // The controller of the loaded book, or null while none is loaded.
    wxHtmlHelpController* controller() const { return helpController.get(); }

private:
    std::unique_ptr<wxHtmlHelpController> helpController;
};

}  // namespace phonara
