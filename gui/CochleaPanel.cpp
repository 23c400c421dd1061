// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/CochleaPanel.h"

#include "implant/CochleaSpiral.h"
#include "views/BandMap.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace phonara {

CochleaPanel::CochleaPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(260, 260)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetToolTip(_("Les contacts sur la spirale de la cochlée, vue de dessus : rouge, bande entendue plus aiguë "
                 "que sa place ; bleu, plus grave ; gris, sans décalage ; anneau vide, électrode éteinte."));
    Bind(wxEVT_PAINT, &CochleaPanel::OnPaint, this);
}

void CochleaPanel::setMap(const ImplantMap& map, std::vector<double> mismatch) {
    map_ = map;
    mismatch_ = std::move(mismatch);
    shown_ = true;
    Refresh();
}

void CochleaPanel::clear() {
    shown_ = false;
    Refresh();
}

wxPoint CochleaPanel::toPixel(double xMm, double yMm, const wxSize& size) const {
    const CochleaSpiral spiral(shown_ ? map_.ductLengthMm : ImplantMap::kDefaultDuctLength);
    const double margin = 2.0 * kContactRadius + 4.0;
    const double scale = std::max(1.0, (std::min(size.x, size.y) / 2.0 - margin)) / spiral.extentMm();
    // The round window's side of the spiral is wider: centre the drawing
    // on the modiolus, y upwards.
    return {static_cast<int>(std::lround(size.x / 2.0 + xMm * scale)),
            static_cast<int>(std::lround(size.y / 2.0 - yMm * scale))};
}

std::vector<wxPoint> CochleaPanel::contactPixels(const wxSize& size) const {
    std::vector<wxPoint> pixels;
    if (!shown_) return pixels;
    for (const CochleaSpiral::Point& p : CochleaSpiral::contactPoints(map_)) pixels.push_back(toPixel(p.x, p.y, size));
    return pixels;
}

void CochleaPanel::render(wxDC& dc, const wxSize& size) const {
    dc.SetBackground(wxBrush(wxColour(252, 252, 252)));
    dc.Clear();
    const CochleaSpiral spiral(shown_ ? map_.ductLengthMm : ImplantMap::kDefaultDuctLength);
    std::vector<wxPoint> outline;
    for (const CochleaSpiral::Point& p : spiral.outline(3.0)) outline.push_back(toPixel(p.x, p.y, size));
    dc.SetPen(wxPen(wxColour(190, 170, 150), 7));
    dc.DrawLines(static_cast<int>(outline.size()), outline.data());
    dc.SetPen(wxPen(wxColour(120, 100, 80), 1));
    dc.DrawLines(static_cast<int>(outline.size()), outline.data());
    // The round window, where the array enters.
    const wxPoint window = outline.front();
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(window.x - 3, window.y - 3, 7, 7);
    if (!shown_) return;

    const std::vector<wxPoint> contacts = contactPixels(size);
    // The array's carrier, from the round window to the most apical contact.
    if (!contacts.empty()) {
        const std::vector<double> angles = map_.contactAnglesDeg();
        std::vector<wxPoint> carrier{window};
        for (double a = 0.0; a < angles.front(); a += 3.0) {
            const CochleaSpiral::Point p = spiral.at(a);
            carrier.push_back(toPixel(p.x, p.y, size));
        }
        carrier.push_back(contacts.front());
        dc.SetPen(wxPen(wxColour(90, 90, 90), 2));
        dc.DrawLines(static_cast<int>(carrier.size()), carrier.data());
    }
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const double m = i < mismatch_.size() ? mismatch_[i] : std::nan("");
        if (std::isnan(m)) {
            dc.SetPen(wxPen(wxColour(60, 60, 60), 2));
            dc.SetBrush(*wxWHITE_BRUSH);
        } else {
            const Rgb c = BandMap::mismatchColour(m);
            dc.SetPen(wxPen(wxColour(40, 40, 40), 1));
            dc.SetBrush(wxBrush(wxColour(c.r, c.g, c.b)));
        }
        dc.DrawCircle(contacts[i], kContactRadius);
    }
    // The numbers of the end contacts.
    dc.SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
    dc.SetTextForeground(wxColour(30, 30, 30));
    const std::size_t ends[] = {0, contacts.size() - 1};
    for (const std::size_t i : ends) {
        if (i >= contacts.size()) continue;
        dc.DrawText(wxString::Format("%zu", i + 1), contacts[i] + wxPoint(kContactRadius + 2, -kContactRadius - 2));
    }
}

void CochleaPanel::OnPaint(wxPaintEvent& /*event*/) {
    wxAutoBufferedPaintDC dc(this);
    render(dc, GetClientSize());
}

}  // namespace phonara
