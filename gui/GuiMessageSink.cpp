// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/GuiMessageSink.h"

#include <wx/msgdlg.h>
#include <wx/string.h>

#include <utility>

namespace phonara {

void GuiMessageSink::show(const std::string& message)
{
    if (gathering_) {
        gathered_.push_back(message);
        return;
    }
    wxMessageBox(wxString::FromUTF8(message), wxMessageBoxCaptionStr, wxOK | wxCENTRE);
}

void GuiMessageSink::gather()
{
    gathering_ = true;
    gathered_.clear();
}

std::vector<std::string> GuiMessageSink::takeGathered()
{
    gathering_ = false;
    return std::exchange(gathered_, {});
}

GuiMessageSink& GuiMessageSink::instance()
{
    static GuiMessageSink sink;
    return sink;
}

}  // namespace phonara
