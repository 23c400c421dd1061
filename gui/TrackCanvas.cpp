// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TrackCanvas.h"

#include "gui/FigureCanvas.h"

#include "gui/CairoBitmap.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include <cairo.h>

#include <cstdint>
#include <memory>

namespace phonara {

TrackCanvas::TrackCanvas(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(560, 360), wxFULL_REPAINT_ON_RESIZE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &TrackCanvas::OnPaint, this);
}

void TrackCanvas::setRuns(std::vector<PlottedRun> runs, const std::string& title)
{
    runs_ = std::move(runs);
    title_ = title;
    stale_ = true;
    Refresh(false);
}

void TrackCanvas::render()
{
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    cache_ = cairoBitmap(size, [&](cairo_t* cr) {
        drawTrackPlot(cr, runs_, title_, size.x, size.y, FigureCanvas::kScreenPointScale);
    });
    cacheSize_ = size;
    stale_ = false;
    ++drawings_;
}

void TrackCanvas::OnPaint(wxPaintEvent& /*event*/)
{
    wxAutoBufferedPaintDC dc(this);
    if (stale_ || cacheSize_ != GetClientSize()) render();
    if (cache_.IsOk()) dc.DrawBitmap(cache_, 0, 0);
}

}  // namespace phonara
