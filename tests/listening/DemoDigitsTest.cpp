// SPDX-License-Identifier: GPL-3.0-or-later
// The demonstration digits made at build time: a complete material folder
// whose every file the sound loader reads as a short spoken word.

#include "listening/DigitMaterial.h"
#include "sound/SoundLoader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace phonara {
namespace {

TEST(DemoDigits, AreACompleteMaterialOfShortSpokenWords) {
    const DigitMaterial material = findDigitMaterial(PHONARA_DEMO_DIGITS_DIR);
    ASSERT_TRUE(material.ok) << material.message;
    for (const std::string& path : material.paths) {
        std::string error;
        const auto sound = loadSound(path, error);
        ASSERT_TRUE(sound) << path << ": " << error;
        const double seconds = static_cast<double>(sound->length()) / sound->rate();
        EXPECT_GT(seconds, 0.15) << path;
        EXPECT_LT(seconds, 1.5) << path;
        double energy = 0.0;
        for (const double x : sound->samples()) energy += x * x;
        EXPECT_GT(std::sqrt(energy / sound->length()), 0.02) << path << " is nearly silent";
    }
}

}  // namespace
}  // namespace phonara
