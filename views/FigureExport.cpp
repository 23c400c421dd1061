// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/FigureExport.h"

#include "files/ReplacingFile.h"
#include "i18n/Translate.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <memory>

namespace phonara {


namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using ContextPtr = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::uint32_t crc32(const unsigned char* data, std::size_t length) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xffffffffu;
    for (std::size_t i = 0; i < length; ++i) c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

void putBig(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// cairo writes no resolution: a pHYs chunk after the header says it, so
// layout programs place the image at its size in print.
std::string withResolution(const std::string& png, double dpi) {
    constexpr std::size_t kAfterHeader = 8 + 25;  // signature, IHDR chunk
    if (png.size() < kAfterHeader) return png;
    std::string chunk = "pHYs";
    const auto perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
    putBig(chunk, perMetre);
    putBig(chunk, perMetre);
    chunk.push_back(1);  // unit: metre
    std::string out = png.substr(0, kAfterHeader);
    putBig(out, 9);
    out += chunk;
    putBig(out, crc32(reinterpret_cast<const unsigned char*>(chunk.data()), chunk.size()));
    out += png.substr(kAfterHeader);
    return out;
}

std::string render(FigureFormat format, const Drawing& draw, const FigureSize& size) {
    std::string bytes;
    const double pointScale = format == FigureFormat::Png ? size.dpi / 72.0 : 1.0;
    const double width = format == FigureFormat::Png ? size.widthPx : size.widthPx * 72.0 / size.dpi;
    const double height = format == FigureFormat::Png ? size.heightPx : size.heightPx * 72.0 / size.dpi;
    SurfacePtr surface(nullptr, &cairo_surface_destroy);
    switch (format) {
    case FigureFormat::Png:
        surface.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.widthPx, size.heightPx));
        break;
    case FigureFormat::Svg:
        surface.reset(cairo_svg_surface_create_for_stream(appendTo, &bytes, width, height));
        break;
    case FigureFormat::Pdf:
        surface.reset(cairo_pdf_surface_create_for_stream(appendTo, &bytes, width, height));
        break;
    }
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    {
        ContextPtr cr(cairo_create(surface.get()), &cairo_destroy);
        draw(cr.get(), width, height, pointScale);
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return {};
    }
    if (format == FigureFormat::Png) {
        if (cairo_surface_write_to_png_stream(surface.get(), appendTo, &bytes) != CAIRO_STATUS_SUCCESS) return {};
        return withResolution(bytes, size.dpi);
    }
    cairo_surface_finish(surface.get());
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return {};
    return bytes;
}

}  // namespace

std::optional<FigureFormat> parseFigureFormat(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "png") return FigureFormat::Png;
    if (lower == "svg") return FigureFormat::Svg;
    if (lower == "pdf") return FigureFormat::Pdf;
    return std::nullopt;
}

const char* figureExtension(FigureFormat format) {
    switch (format) {
    case FigureFormat::Png: return ".png";
    case FigureFormat::Svg: return ".svg";
    case FigureFormat::Pdf: return ".pdf";
    }
    return "";
}

bool writeFigure(const std::string& path, FigureFormat format, const SoundViews& views, TimeSpan span,
                 std::string& error, const FigureSize& size, const ColourScale& colours) {
    const double rasterScale = format == FigureFormat::Png ? 1.0 : std::clamp(size.dpi, 36.0, 1200.0) / 72.0;
    return writeDrawing(
        path, format,
        [&](cairo_t* cr, double width, double height, double pointScale) {
            const FigureStyle style{colours, std::isfinite(rasterScale) ? rasterScale : 150.0 / 72.0};
            const FigureLayout layout = FigureLayout::arrange(views, width, height, pointScale, span);
            drawFigure(cr, views, layout, style);
        },
        error, size);
}

bool writeDrawing(const std::string& path, FigureFormat format, const Drawing& draw, std::string& error,
                  const FigureSize& requested) {
    // Bounded so a typed size cannot ask for gigabytes of pixels.
    FigureSize size = requested;
    size.widthPx = std::clamp(size.widthPx, 200, 8000);
    size.heightPx = std::clamp(size.heightPx, 150, 8000);
    size.dpi = std::isfinite(size.dpi) ? std::clamp(size.dpi, 36.0, 1200.0) : 150.0;

    const std::string bytes = render(format, draw, size);
    if (bytes.empty()) {
        error = formatText(translate("On n'a pas pu dessiner la figure %s"), path.c_str());
        return false;
    }
    // Saved like the sounds and the parameter files: a short-named temporary
    // file, links followed, the mode kept, flushed before the rename.
    const auto failed = [&] {
        error = formatText(translate("On n'a pas pu écrire la figure %s"), path.c_str());
        return false;
    };
    ReplacingFile replacing(path);
    if (!replacing.ok()) return failed();
    {
        std::ofstream out(replacing.path(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) return failed();
    }
    if (!replacing.commit()) return failed();
    return true;
}

}  // namespace phonara
