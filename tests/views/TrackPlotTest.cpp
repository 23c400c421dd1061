// SPDX-License-Identifier: GPL-3.0-or-later
// The listening test's plot: runs drawn each in its colour, written as PNG,
// SVG and PDF by the figures' own writer.

#include "views/TrackPlot.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace phonara {
namespace {

namespace fs = std::filesystem;

AdaptiveTrack trackOf(const std::string& answers) {
    AdaptiveTrack track;
    for (const char a : answers) track.record(a == 'R');
    return track;
}

// Pixels of one colour, within a step of rounding per channel (the runs'
// lines are drawn opaque).
int pixelsOf(cairo_surface_t* png, std::uint32_t rgb) {
    const auto near = [rgb](std::uint32_t pixel) {
        for (const int shift : {0, 8, 16}) {
            const int a = static_cast<int>((pixel >> shift) & 0xff), b = static_cast<int>((rgb >> shift) & 0xff);
            if (a - b > 1 || b - a > 1) return false;
        }
        return true;
    };
    const unsigned char* data = cairo_image_surface_get_data(png);
    const int stride = cairo_image_surface_get_stride(png);
    int count = 0;
    for (int y = 0; y < cairo_image_surface_get_height(png); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(png); ++x)
            if (near(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x])) ++count;
    return count;
}

TEST(TrackPlot, RunsInTheirColoursInEveryFormat) {
    const fs::path dir = fs::temp_directory_path() / ("phonara-track-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<PlottedRun> runs = {plottedRun(trackOf("RRWWRRWRWRWR"), "4 canaux"),
                                          plottedRun(trackOf("RRRRWWRWRWRW"), "16 canaux")};
    ASSERT_TRUE(runs[0].estimate);
    std::string error;
    for (const FigureFormat format : {FigureFormat::Png, FigureFormat::Svg, FigureFormat::Pdf}) {
        const fs::path file = dir / (std::string("seuil") + figureExtension(format));
        ASSERT_TRUE(writeTrackPlot(file.string(), format, runs, "Marie", error, {900, 600, 96.0})) << error;
        std::ifstream in(file, std::ios::binary);
        
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (format == FigureFormat::Svg) {
            EXPECT_NE(bytes.find("<svg"), std::string::npos);
        }
        if (format == FigureFormat::Pdf) {
            EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
        }
    }
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> png(
        cairo_image_surface_create_from_png((dir / "seuil.png").c_str()), &cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(png.get()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png.get()), 900);
    // The first run blue (0, 115, 179), the second orange (214, 94, 0).
    EXPECT_GT(pixelsOf(png.get(), 0x0073b3), 200);
    EXPECT_GT(pixelsOf(png.get(), 0xd65e00), 200);
    // Nothing to plot yet: empty axes, still a figure.
    EXPECT_TRUE(writeTrackPlot((dir / "vide.png").string(), FigureFormat::Png, {}, "", error));
    EXPECT_FALSE(writeTrackPlot((dir / "absent" / "x.png").string(), FigureFormat::Png, runs, "", error));
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
}  // namespace phonara
