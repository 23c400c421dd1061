// SPDX-License-Identifier: GPL-3.0-or-later
// The sentence material and its scoring: a list folder read with its words,
// every kind of bad folder refused with a message naming the file and the
// line, the whole-sentence rule, and the adaptive track it drives.

#include "listening/AdaptiveTrack.h"
#include "listening/SentenceMaterial.h"
#include "listening/SentenceScoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace phonara {
namespace {

namespace fs = std::filesystem;

class SentenceMaterialTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("phonara-sentences-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        for (int k = 1; k <= 3; ++k) std::ofstream(folder_ / (std::to_string(k) + ".wav")) << "x";
    }
    void TearDown() override { fs::remove_all(folder_); }
    void writeTranscript(const std::string& text) const {
        std::ofstream(folder_ / "phrases.txt", std::ios::binary) << text;
    }
    std::string transcript() const { return (folder_ / "phrases.txt").string(); }
    fs::path folder_;
};

TEST_F(SentenceMaterialTest, ReadsEachLineAsTheWordsOfItsRecording) {
    // A byte-order mark, CR LF ends, French spacing before "?" and "!" (a
    // no-break space and a plain one), guillemets, elisions and hyphens.
    writeTranscript("\xEF\xBB\xBFLe chat dort.\r\nOù vas-tu\xC2\xA0? « Vite » !\r\nL'enfant  mange\t"
                    "aujourd'hui…\r\n");
    const SentenceMaterial material = findSentenceMaterial(folder_.string());
    ASSERT_TRUE(material.ok) << material.message;
    ASSERT_EQ(material.sentences.size(), 3u);
    const std::vector<std::vector<std::string>> words = {
        {"Le", "chat", "dort"}, {"Où", "vas-tu", "Vite"}, {"L'enfant", "mange", "aujourd'hui"}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(material.sentences[k].words, words[k]) << k;
        EXPECT_EQ(material.sentences[k].path, (folder_ / (std::to_string(k + 1) + ".wav")).string());
    }
    EXPECT_EQ(material.sentences[0].text, "Le chat dort.");
    // Without a final line end, and with fewer lines than recordings.
    writeTranscript("Un.\nDeux trois");
    const SentenceMaterial two = findSentenceMaterial(folder_.string());
    ASSERT_TRUE(two.ok) << two.message;
    EXPECT_EQ(two.sentences.size(), 2u);
}

TEST_F(SentenceMaterialTest, RefusesABadFolderNamingTheFileAndTheLine) {
    const std::string eleven = "un deux trois quatre cinq six sept huit neuf dix onze";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Un.\nDeux.\nTrois.\nQuatre.\n", "ligne 4 : l'enregistrement « 4.wav » manque"},
        {"Un.\n\nTrois.\n", "ligne 2 : ligne sans aucun mot"},
        {"Un.\n ? !\n", "ligne 2 : ligne sans aucun mot"},
        {"Un.\nDeux \xE9t\xE9.\n", "ligne 2 : le texte n'est pas en UTF-8"},
        {"Un.\nDeux.\nTr\xC3ois.\n", "ligne 3 : le texte n'est pas en UTF-8"},
        {"Un\x01.\n", "ligne 1 : caractère de contrôle"},
        {"Un.\n" + eleven + "\n", "ligne 2 : plus de 10 mots"},
        {"Un.\n" + std::string(401, 'a') + "\n", "ligne 2 : phrase de plus de 400 octets"},
        {"", "ne contient aucune phrase"},
        {"\n", "ne contient aucune phrase"},
        {std::string(kMaxTranscriptBytes + 1, 'a'), "dépasse 256 Ko"},
    };
    for (const auto& [text, message] : cases) {
        writeTranscript(text);
        const SentenceMaterial material = findSentenceMaterial(folder_.string());
        EXPECT_FALSE(material.ok) << message;
        EXPECT_TRUE(material.sentences.empty());
        EXPECT_NE(material.message.find("« " + transcript() + " »"), std::string::npos) << material.message;
        EXPECT_NE(material.message.find(message), std::string::npos)
            << "expected « " << message << " », got « " << material.message << " »";
    }
    // More lines than a run could ever use.
    std::string many;
    for (int k = 1; k <= 501; ++k) {
        many += "Phrase.\n";
        std::ofstream(folder_ / (std::to_string(k) + ".wav")) << "x";
    }
    writeTranscript(many);
    EXPECT_NE(findSentenceMaterial(folder_.string()).message.find("ligne 501 : plus de 500 phrases"),
              std::string::npos);

    fs::remove(folder_ / "phrases.txt");
    EXPECT_NE(findSentenceMaterial(folder_.string()).message.find("phrases.txt"), std::string::npos);
    EXPECT_NE(findSentenceMaterial((folder_ / "1.wav").string()).message.find("n'est pas un dossier"),
              std::string::npos);
}

// The experimenter's marks decide each trial, and the track follows them:
// right only when every word is right, then 1-up 1-down, 4 dB steps until
// the second reversal, 2 dB after, the threshold from the reversals at 2 dB.
TEST(SentenceScoring, WholeSentencesDriveTheTrack) {
    const std::vector<std::pair<std::string, bool>> marks = {
        {"1111", true}, {"1101", false}, {"111", true}, {"11", true}, {"0", false}, {"111111", true}};
    AdaptiveTrack track;
    for (const auto& [mask, right] : marks) {
        const auto words = parseWordMask(mask);
        ASSERT_TRUE(words) << mask;
        EXPECT_EQ(wordMaskText(*words), mask);
        EXPECT_EQ(sentenceRight(*words), right) << mask;
        track.record(sentenceRight(*words));
    }
    EXPECT_EQ(track.snrsDb(), (std::vector<double>{0, -4, 0, -2, -4, -2}));
    EXPECT_EQ(track.nextSnrDb(), -4.0);
    EXPECT_EQ(track.reversals(), (std::vector<std::size_t>{1, 2, 4, 5}));
    const auto estimate = track.estimate();
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->thresholdDb, -3.0);
    EXPECT_NEAR(estimate->standardDeviationDb, std::sqrt(2.0), 1e-12);
    EXPECT_EQ(estimate->reversalsUsed, 2);

    EXPECT_FALSE(sentenceRight({}));
    for (const char* bad : {"", "12", "1 0", "x"}) EXPECT_FALSE(parseWordMask(bad)) << bad;
}

}  // namespace
}  // namespace phonara
