// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/TrackCanvas.h"

#include "gui/FigureCanvas.h"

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
    using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.x, size.y), &cairo_surface_destroy);
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
        drawTrackPlot(cr.get(), runs_, title_, size.x, size.y, FigureCanvas::kScreenPointScale);
    }
    cairo_surface_flush(surface.get());
    wxImage image(size.x, size.y, false);
    unsigned char* rgb = image.GetData();
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < size.y; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < size.x; ++x) {
            *rgb++ = static_cast<unsigned char>(row[x] >> 16);
            *rgb++ = static_cast<unsigned char>(row[x] >> 8);
            *rgb++ = static_cast<unsigned char>(row[x]);
        }
    }
    cache_ = wxBitmap(image);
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
