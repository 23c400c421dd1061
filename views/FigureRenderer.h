// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Draws a sound's figure (see FigureLayout) on a cairo context handed in, so
// the window, PNG, SVG and PDF all show one drawing. Reads the models only:
// redrawing at another size or span recomputes no spectrum.

#include "views/ColourScale.h"
#include "views/FigureLayout.h"
#include "views/SoundViews.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace phonara {

struct FigureStyle {
    ColourScale colours;      // spectrogram levels; the legend shows it
    double rasterScale = 1.0; // image pixels per drawing unit for the spectrograms
                              // and the electrodogram's columns (1 on screen and
                              // PNG; more for vector pages, so they print finely)
};

// Draws the whole figure on `cr` (its current transformation maps drawing
// units to the device). The layout must come from the same views.
void drawFigure(cairo_t* cr, const SoundViews& views, const FigureLayout& layout, const FigureStyle& style);

// The spectrogram over `span` as `width` x `height` pixels (top row = the
// highest frequency), premultiplied ARGB32 as cairo stores it, each pixel the
// loudest level of the frames and bins it covers.
std::vector<std::uint32_t> spectrogramPixels(const Spectrogram& spectrogram, TimeSpan span, int width, int height,
                                             const ColourScale& colours);

}  // namespace phonara
