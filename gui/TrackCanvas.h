// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The listening test's plot in the window: the runs it is given, drawn by
// views/TrackPlot (the same drawing as the exported figure) and kept as a
// bitmap until the runs or the size change.

#include "views/TrackPlot.h"

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <string>
#include <vector>

namespace phonara {

class TrackCanvas : public wxPanel {
public:
    explicit TrackCanvas(wxWindow* parent);

    void setRuns(std::vector<PlottedRun> runs, const std::string& title);
    const std::vector<PlottedRun>& runs() const { return runs_; }
    const std::string& title() const { return title_; }
    // How many times the plot has been drawn (tests).
    int drawings() const { return drawings_; }

private:
    void OnPaint(wxPaintEvent& event);
    void render();

    std::vector<PlottedRun> runs_;
    std::string title_;
    wxBitmap cache_;
    wxSize cacheSize_;
    bool stale_ = true;
    int drawings_ = 0;
};

}  // namespace phonara
