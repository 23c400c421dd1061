// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/CairoBitmap.h"

#include <wx/image.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace phonara {

wxBitmap cairoBitmap(wxSize size, const std::function<void(cairo_t*)>& draw)
{
    using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.x, size.y), &cairo_surface_destroy);
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), &cairo_destroy);
        draw(cr.get());
    }
    cairo_surface_flush(surface.get());
    wxImage image(size.x, size.y, false);
    unsigned char* rgb = image.GetData();
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Cairo's RGB24 keeps each pixel as a native 32-bit word 0x00RRGGBB.
    for (int y = 0; y < size.y; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < size.x; ++x) {
            *rgb++ = static_cast<unsigned char>(row[x] >> 16);
            *rgb++ = static_cast<unsigned char>(row[x] >> 8);
            *rgb++ = static_cast<unsigned char>(row[x]);
        }
    }
    return wxBitmap(image);
}

}  // namespace phonara
