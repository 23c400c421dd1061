// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The map dialog's drawing of the cochlea: the duct's spiral seen from above
// (CochleaSpiral) with the array's contacts at their places, each filled in
// the colour of its mismatch (BandMap::mismatchColour), a switched-off
// contact as an empty ring. Only the drawing is here; the geometry lives in
// implant/.

#include "implant/ImplantMap.h"

#include <wx/panel.h>

#include <vector>

class wxDC;

namespace phonara {

class CochleaPanel : public wxPanel {
public:
    explicit CochleaPanel(wxWindow* parent);

    // The map to draw and each contact's mismatch (octaves, NaN when off);
    // nothing drawn but the spiral after clear().
    void setMap(const ImplantMap& map, std::vector<double> mismatch);
    void clear();

    // Draws into `dc` over `size` (the paint handler's, or a bitmap's).
    void render(wxDC& dc, const wxSize& size) const;
    // The centre of each contact in a drawing of `size` (for tests).
    std::vector<wxPoint> contactPixels(const wxSize& size) const;

    static constexpr int kContactRadius = 5;  // pixels

private:
    wxPoint toPixel(double xMm, double yMm, const wxSize& size) const;
    void OnPaint(wxPaintEvent& event);

    bool shown_ = false;
    ImplantMap map_;
    std::vector<double> mismatch_;
};

}  // namespace phonara
