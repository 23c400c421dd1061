// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/HelpViewer.h"

#include "gui/ChmFileSystemHandler.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/treectrl.h>

namespace phonara {

namespace {

// Once per program: the toolkit owns the handlers it is given and deletes them
// when it shuts down. Pages with pictures need the image handlers, or the HTML
// window raises a blocking "unknown image format" dialog.
void prepareToolkit() {
    static bool done = false;
    if (done) return;
    done = true;
    wxFileSystem::AddHandler(new ChmFileSystemHandler);
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxInitAllImageHandlers();
}

// The project file of the book: the first ".hhp" entry at the top of the archive.
wxString findProjectEntry(const wxString& chmPath) {
    for (const wxString& name : ChmFileSystemHandler::listEntries(chmPath)) {
        if (name.Lower().EndsWith(".hhp") && name.find('/', 1) == wxString::npos) return name;
    }
    return wxString();
}

// The book is small: show its whole table of contents at once rather than one
// closed book icon. (The tree's root is hidden and cannot itself be expanded.)
void expandContents(wxHtmlHelpWindow& helpWindow) {
    wxTreeCtrl* tree = helpWindow.GetTreeCtrl();
    if (tree == nullptr || !tree->GetRootItem().IsOk()) return;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId book = tree->GetFirstChild(tree->GetRootItem(), cookie); book.IsOk();
         book = tree->GetNextChild(tree->GetRootItem(), cookie)) {
        tree->ExpandAllChildren(book);
    }
}

}  // namespace

HelpViewer::HelpViewer() = default;
HelpViewer::~HelpViewer() = default;

bool HelpViewer::openBook(const wxString& absoluteChmPath) {
    prepareToolkit();
    helpController.reset();

    const wxString project = findProjectEntry(absoluteChmPath);
    if (project.empty()) return false;

    auto controller = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE);
    controller->SetTitleFormat(_(L"Aide de Phonara : %s"));
    const wxString book = wxFileSystem::FileNameToURL(wxFileName(absoluteChmPath)) + "#chm:" + project;
    {
        wxLogNull quiet;  // failures are reported through the result
        if (!controller->AddBook(book, false)) return false;
    }
    if (controller->GetHelpData()->GetContentsArray().empty()) return false;
    helpController = std::move(controller);
    return true;
}

void HelpViewer::displayContents() {
    if (!helpController) return;
    const bool firstTime = helpController->GetFrame() == nullptr;
    // GTK prints two "gtk_box_gadget_distribute: assertion 'size >= 0'
    // failed in GtkScrollbar" criticals here, the first time only: wx's own
    // help window lays out a scroll bar before it has room. A bare wx program
    // that only calls DisplayContents() on a help book prints the same two,
    // and sizing the frame before showing it does not help; they are harmless.
    helpController->DisplayContents();
    if (wxFrame* frame = helpController->GetFrame(); frame != nullptr && firstTime) {
        // Room for the contents beside a page of the parameter table; later the user's size stays.
        frame->SetSize(frame->FromDIP(wxSize(960, 680)));
        frame->Centre();
    }
    if (wxHtmlHelpWindow* window = helpController->GetHelpWindow()) expandContents(*window);
}

}  // namespace phonara
