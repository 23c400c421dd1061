// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The drawing area of the views window: the figure of one sound (see
// views/FigureRenderer), zoomed and scrolled in time with the mouse.
//
// The canvas only draws what it is given; the pictures' models are computed
// elsewhere (off the GUI thread). What it drew is kept as a bitmap: a repaint
// with the same size and span copies it, a resize or a zoom draws again from
// the models, which costs milliseconds, not a new spectrum.
//
// Mouse: the wheel zooms around the pointer; a drag moves the span; a double
// click shows the whole sound again. Hovering reports what lies under the
// pointer through `onHover` (an empty text outside the pictures).

#include "views/FigureLayout.h"
#include "views/FigureRenderer.h"
#include "views/SoundViews.h"

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace phonara {

class FigureCanvas : public wxPanel {
public:
    explicit FigureCanvas(wxWindow* parent);

    // Shows `views` over the whole sound; null shows `message` instead.
    void setViews(std::shared_ptr<const SoundViews> views, const wxString& message = wxString());
    const SoundViews* views() const { return views_.get(); }

    TimeSpan span() const { return span_; }
    // A vertical line across the time-axis pictures at `seconds` (where a
    // playback is), or none.
    void setCursor(std::optional<double> seconds);
    std::optional<double> cursor() const { return cursor_; }
    // Clamped to the sound; a span shorter than 5 ms is widened.
    void setSpan(TimeSpan span);
    void showWholeSound();
    bool zoomed() const;

    std::function<void(const std::string&)> onHover;
    std::function<void()> onSpanChanged;

    // Drawing units per typographic point on screen, in a window up to
    // kBaseSize; a larger one (maximised for a projector) scales its texts
    // and lines with its smaller side's ratio to that, up to 2.5 times.
    static constexpr double kScreenPointScale = 1.25;
    static constexpr int kBaseWidth = 1000, kBaseHeight = 640;
    static double pointScaleFor(const wxSize& size);
    double pointScale() const { return pointScaleFor(GetClientSize()); }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    FigureLayout currentLayout() const;
    void render();

    std::shared_ptr<const SoundViews> views_;
    wxString message_;
    TimeSpan span_;
    FigureStyle style_;
    wxBitmap cache_;
    wxSize cacheSize_;
    TimeSpan cacheSpan_{-1.0, -1.0};
    const SoundViews* cacheViews_ = nullptr;
    bool dragging_ = false;
    int dragStartX_ = 0;
    TimeSpan dragStartSpan_;
    std::optional<double> cursor_;
};

}  // namespace phonara
