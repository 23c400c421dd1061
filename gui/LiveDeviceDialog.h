// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small dialog that chooses the microphone and the headphones for live
// listening: two lists of the devices present, each starting with the
// system's default.

#include "sound/LiveSession.h"

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxChoice;

namespace phonara {

class LiveDeviceDialog : public wxDialog {
public:
    // `devices` as LiveSession::devices() gives them (at least one).
    LiveDeviceDialog(wxWindow* parent, const std::vector<LiveSession::Device>& devices);

    // The names chosen; empty for the system's default.
    std::string inputDevice() const;
    std::string outputDevice() const;

private:
    std::vector<std::string> inputs_;   // names behind the choices after the first
    std::vector<std::string> outputs_;
    wxChoice* inputChoice_ = nullptr;
    wxChoice* outputChoice_ = nullptr;
};

}  // namespace phonara
