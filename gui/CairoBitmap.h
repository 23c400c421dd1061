// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

#include <cairo.h>

#include <functional>

namespace phonara {

// Draws with cairo into an RGB image of `size` pixels and returns it as a
// bitmap for a wx paint handler: the figures are drawn by the wx-free views
// library, so the window and phonara-sim draw the same pictures.
wxBitmap cairoBitmap(wxSize size, const std::function<void(cairo_t*)>& draw);

}  // namespace phonara
