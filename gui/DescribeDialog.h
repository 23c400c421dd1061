// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Décrire la simulation...": the methods paragraph and tables of the current
// parameters and map (MethodsDescription, the text phonara-sim --describe
// prints), in French or English, as text the user can select and copy, copy
// whole to the clipboard, or save as a text file.

#include "dsp/ChannelLayout.h"
#include "methods/MethodsDescription.h"
#include "params/SimParams.h"

#include <wx/dialog.h>

#include <string>

class wxChoice;
class wxTextCtrl;

namespace phonara {

class DescribeDialog : public wxDialog {
public:
    // `layout`: the map's bands when a map is in use (read now, not kept);
    // `mapName` its name.
    DescribeDialog(wxWindow* parent, const SimParams& params, const ChannelLayout* layout,
                   const std::string& mapName);

    // The text shown (tests).
    wxString text() const;
    // 0 French, 1 English.
    void setLanguage(int index);

    // Writes the text shown to `path` (UTF-8, replacing the file safely).
    // False with a message box on failure.
    bool saveText(const wxString& path);

private:
    void OnLanguage(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);

    std::string french_;
    std::string english_;
    wxChoice* language_ = nullptr;
    wxTextCtrl* text_ = nullptr;
};

}  // namespace phonara
