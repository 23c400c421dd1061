// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes a sound's figure to a file: PNG (an image with its resolution
// recorded), SVG or PDF (vector pages whose text and lines stay sharp; the
// spectrograms are embedded as images at the stated resolution).
//
// The file is written beside its target under a temporary name and renamed
// into place, so a failed export never leaves half a file nor destroys an
// existing one.

#include "views/FigureLayout.h"
#include "views/FigureRenderer.h"
#include "views/SoundViews.h"

#include <cairo.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace phonara {

enum class FigureFormat { Png, Svg, Pdf };

// "png", "svg" or "pdf" (any case); nothing for anything else.
std::optional<FigureFormat> parseFigureFormat(std::string_view name);
// ".png", ".svg" or ".pdf".
const char* figureExtension(FigureFormat format);

struct FigureSize {
    int widthPx = 1600;  // the PNG's size; a vector page is as large in print
    int heightPx = 1000;
    double dpi = 150.0;
};

// Writes the figure of `views` over `span` to `path`. On failure returns
// false and sets `error` to a French message naming the file.
bool writeFigure(const std::string& path, FigureFormat format, const SoundViews& views, TimeSpan span,
                 std::string& error, const FigureSize& size = {}, const ColourScale& colours = {});

// Any drawing written the same way: `draw` paints a page of `width` x
// `height` drawing units on `cr`, a typographic point being `pointScale`
// units. The same size limits and messages as writeFigure.
using Drawing = std::function<void(cairo_t* cr, double width, double height, double pointScale)>;
bool writeDrawing(const std::string& path, FigureFormat format, const Drawing& draw, std::string& error,
                  const FigureSize& size = {});

}  // namespace phonara
