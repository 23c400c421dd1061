// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/FigureCanvas.h"

#include "gui/CairoBitmap.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace phonara {

namespace {

constexpr double kShortestSpan = 0.005;  // s

}  // namespace

FigureCanvas::FigureCanvas(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(900, 560), wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &FigureCanvas::OnPaint, this);
    Bind(wxEVT_SIZE, &FigureCanvas::OnSize, this);
    Bind(wxEVT_MOUSEWHEEL, &FigureCanvas::OnWheel, this);
    Bind(wxEVT_LEFT_DOWN, &FigureCanvas::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &FigureCanvas::OnLeftUp, this);
    Bind(wxEVT_MOTION, &FigureCanvas::OnMotion, this);
    Bind(wxEVT_LEFT_DCLICK, &FigureCanvas::OnDoubleClick, this);
    Bind(wxEVT_LEAVE_WINDOW, &FigureCanvas::OnLeave, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &FigureCanvas::OnCaptureLost, this);
}

void FigureCanvas::setViews(std::shared_ptr<const SoundViews> views, const wxString& message)
{
    views_ = std::move(views);
    message_ = message;
    cacheViews_ = nullptr;
    showWholeSound();
}

void FigureCanvas::showWholeSound()
{
    const double duration = views_ ? views_->duration : 0.0;
    setSpan({0.0, std::max(duration, kShortestSpan)});
}

bool FigureCanvas::zoomed() const
{
    return views_ && (span_.begin > 0.0 || span_.end < views_->duration);
}

void FigureCanvas::setSpan(TimeSpan span)
{
    const double duration = std::max(views_ ? views_->duration : 0.0, kShortestSpan);
    double width = std::clamp(span.end - span.begin, kShortestSpan, duration);
    if (!std::isfinite(width)) width = duration;
    double begin = std::isfinite(span.begin) ? span.begin : 0.0;
    begin = std::clamp(begin, 0.0, duration - width);
    span_ = {begin, begin + width};
    Refresh(false);
    if (onSpanChanged) onSpanChanged();
}

FigureLayout FigureCanvas::currentLayout() const
{
    const wxSize size = GetClientSize();
    return FigureLayout::arrange(*views_, size.x, size.y, pointScaleFor(size), span_);
}

double FigureCanvas::pointScaleFor(const wxSize& size)
{
    const double grown = std::min(static_cast<double>(size.x) / kBaseWidth, static_cast<double>(size.y) / kBaseHeight);
    return kScreenPointScale * std::clamp(grown, 1.0, 2.5);
}

void FigureCanvas::render()
{
    const wxSize size = GetClientSize();
    if (size.x <= 0 || size.y <= 0) return;
    cache_ = cairoBitmap(size, [&](cairo_t* cr) { drawFigure(cr, *views_, currentLayout(), style_); });
    cacheSize_ = size;
    cacheSpan_ = span_;
    cacheViews_ = views_.get();
}

void FigureCanvas::OnPaint(wxPaintEvent& /*event*/)
{
    wxAutoBufferedPaintDC dc(this);
    if (!views_) {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const wxSize size = GetClientSize();
        const wxSize text = dc.GetTextExtent(message_);
        dc.DrawText(message_, (size.x - text.x) / 2, (size.y - text.y) / 2);
        return;
    }
    if (cacheViews_ != views_.get() || cacheSize_ != GetClientSize() || cacheSpan_.begin != span_.begin ||
        cacheSpan_.end != span_.end)
        render();
    if (cache_.IsOk()) dc.DrawBitmap(cache_, 0, 0);
    // The cursor goes over the copy of the figure, which stays as it is.
    if (cursor_) {
        const FigureLayout layout = currentLayout();
        if (const std::optional<double> x = layout.xAt(*cursor_)) {
            dc.SetPen(wxPen(wxColour(230, 0, 0), 2));
            for (const Panel& p : layout.panels) {
                if (p.kind != PanelKind::SourceSpectrogram && p.kind != PanelKind::Electrodogram &&
                    p.kind != PanelKind::OwnSpectrogram && p.kind != PanelKind::RightSpectrogram)
                    continue;
                const int at = static_cast<int>(std::lround(*x));
                dc.DrawLine(at, static_cast<int>(p.plot.y), at, static_cast<int>(p.plot.y + p.plot.h));
            }
        }
    }
}

void FigureCanvas::setCursor(std::optional<double> seconds)
{
    if (seconds == cursor_) return;
    cursor_ = seconds;
    Refresh(false);
}

void FigureCanvas::OnSize(wxSizeEvent& event)
{
    Refresh(false);
    event.Skip();
}

void FigureCanvas::OnWheel(wxMouseEvent& event)
{
    if (!views_ || event.GetWheelRotation() == 0) return;
    if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown()) {
        // Sideways (or with Shift): scroll by a tenth of the span per notch.
        const double notches = double(event.GetWheelRotation()) / std::max(1, event.GetWheelDelta());
        const double shift = (span_.end - span_.begin) * 0.1 * notches;
        setSpan({span_.begin + shift, span_.end + shift});
        return;
    }
    const FigureLayout layout = currentLayout();
    const double at = std::clamp(layout.timeAt(event.GetX()), span_.begin, span_.end);
    const double notches = double(event.GetWheelRotation()) / std::max(1, event.GetWheelDelta());
    const double factor = std::pow(0.8, notches);  // away from the user: closer in
    setSpan({at - (at - span_.begin) * factor, at + (span_.end - at) * factor});
}

void FigureCanvas::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    if (!views_) return;
    dragging_ = true;
    dragStartX_ = event.GetX();
    dragStartSpan_ = span_;
    CaptureMouse();
}

void FigureCanvas::OnLeftUp(wxMouseEvent& /*event*/)
{
    if (dragging_ && HasCapture()) ReleaseMouse();
    dragging_ = false;
}

void FigureCanvas::OnCaptureLost(wxMouseCaptureLostEvent& /*event*/) { dragging_ = false; }

void FigureCanvas::OnMotion(wxMouseEvent& event)
{
    if (!views_) return;
    const FigureLayout layout = currentLayout();
    if (dragging_ && event.LeftIsDown()) {
        const Panel* plot = layout.panel(PanelKind::OwnSpectrogram);
        if (plot && plot->plot.w > 0) {
            const double perPixel = (dragStartSpan_.end - dragStartSpan_.begin) / plot->plot.w;
            const double shift = -(event.GetX() - dragStartX_) * perPixel;
            setSpan({dragStartSpan_.begin + shift, dragStartSpan_.end + shift});
        }
    }
    if (onHover) onHover(layout.describe(*views_, event.GetX(), event.GetY()));
}

void FigureCanvas::OnDoubleClick(wxMouseEvent& /*event*/) { showWholeSound(); }

void FigureCanvas::OnLeave(wxMouseEvent& /*event*/)
{
    if (onHover) onHover("");
}

}  // namespace phonara
