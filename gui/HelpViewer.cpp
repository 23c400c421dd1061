#include "gui/HelpViewer.h"

#include "gui/ChmFileSystemHandler.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/html/helpctrl.h>
#include <wx/image.h>
#include <wx/log.h>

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

}  // namespace

HelpViewer::HelpViewer() = default;
HelpViewer::~HelpViewer() = default;

bool HelpViewer::openBook(const wxString& absoluteChmPath) {
    prepareToolkit();
    helpController.reset();

    const wxString project = findProjectEntry(absoluteChmPath);
    if (project.empty()) return false;

    auto controller = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE);
    controller->SetTitleFormat(wxString::FromUTF8("Aide de Phonara : %s"));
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
    if (helpController) helpController->DisplayContents();
}

}  // namespace phonara
