// SPDX-License-Identifier: GPL-3.0-or-later
// The demonstration sentences made at build time: a complete list folder
// whose every recording the sound loader reads as a spoken sentence.

#include "listening/SentenceMaterial.h"
#include "sound/SoundLoader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace phonara {
namespace {

TEST(DemoSentences, AreACompleteListOfSpokenSentences) {
    const SentenceMaterial material = findSentenceMaterial(PHONARA_DEMO_SENTENCES_DIR);
    ASSERT_TRUE(material.ok) << material.message;
    EXPECT_EQ(material.sentences.size(), 12u);
    for (const Sentence& sentence : material.sentences) {
        std::string error;
        const auto sound = loadSound(sentence.path, error);
        ASSERT_TRUE(sound) << sentence.path << ": " << error;
        const double seconds = static_cast<double>(sound->length()) / sound->rate();
        EXPECT_GT(seconds, 0.8) << sentence.path;
        EXPECT_LT(seconds, 5.0) << sentence.path;
        double energy = 0.0;
        for (const double x : sound->samples()) energy += x * x;
        EXPECT_GT(std::sqrt(energy / sound->length()), 0.02) << sentence.path << " is nearly silent";
    }
}

}  // namespace
}  // namespace phonara
