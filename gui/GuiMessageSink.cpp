#include "gui/GuiMessageSink.h"

#include <wx/msgdlg.h>
#include <wx/string.h>

namespace phonara {

void GuiMessageSink::show(const std::string& message)
{
    wxMessageBox(wxString::FromUTF8(message), wxMessageBoxCaptionStr, wxOK | wxCENTRE);
}

GuiMessageSink& GuiMessageSink::instance()
{
    static GuiMessageSink sink;
    return sink;
}

}  // namespace phonara
