// SPDX-License-Identifier: GPL-3.0-or-later
// The compiled-in pictures (drawn by scripts/make-pictures, shown by the
// windows and by the help's desktop entry) load as bitmaps of their intended
// sizes, each with its transparent colour.

#include "gui/Pictures.h"

#include <gtest/gtest.h>

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>

namespace {

namespace pictures = phonara::pictures;

TEST(Pictures, LoadAtTheirSizesWithATransparentColour)
{
    struct Case {
        const char* name;
        const char* const* xpm;
        int width;
        int height;
    };
    const Case cases[] = {
        {"open", pictures::open, 32, 32},           {"save", pictures::save, 32, 32},
        {"close", pictures::close, 32, 32},         {"configure", pictures::configure, 32, 32},
        {"help", pictures::help, 32, 32},           {"logo", pictures::logo, 207, 50},
        {"play", pictures::play, 33, 33},           {"stop", pictures::stop, 33, 33},
        {"record", pictures::record, 33, 33},       {"aboutUpper", pictures::aboutUpper, 70, 70},
        {"aboutLower", pictures::aboutLower, 80, 80}, {"icon", pictures::icon, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const wxImage image(c.xpm);
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetWidth(), c.width);
        EXPECT_EQ(image.GetHeight(), c.height);
        ASSERT_TRUE(image.HasMask());
        // Some pixels are transparent (the outer corners at least) and most are drawn.
        int transparent = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) transparent += image.IsTransparent(x, y) ? 1 : 0;
        EXPECT_TRUE(image.IsTransparent(0, 0));
        EXPECT_GT(transparent, 0);
        EXPECT_LT(transparent, c.width * c.height * 3 / 4);
        EXPECT_TRUE(wxBitmap(c.xpm).IsOk());
    }
    EXPECT_TRUE(wxIcon(pictures::icon).IsOk());
}

}  // namespace
