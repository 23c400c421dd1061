// SPDX-License-Identifier: GPL-3.0-or-later
// The sound document playing and recording through ALSA file devices.

#include "AlsaTestConfig.h"
#include "SoundTestSupport.h"

#include "dsp/WorkingRate.h"
#include "sound/SoundDoc.h"
#include "sound/SoundFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace phonara {
namespace {

using test::AlsaTestConfig;
using test::RecordingSink;
using test::ScratchDir;

const AlsaTestConfig& alsa = AlsaTestConfig::withFileDevices();

// The documents' temporary files still present.
std::vector<std::string> tempFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(alsa.tempFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("cis_temp", 0) == 0) names.push_back(name);
    }
    return names;
}

class SoundDocDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundDoc::resetCounters();
        std::filesystem::remove(alsa.outWav());
    }
    ScratchDir dir_;
    RecordingSink sink_;
};

TEST_F(SoundDocDeviceTest, PlaysTheSoundAsItWouldBeSaved) {
    test::sox("-n -r 44100 -b 16 -c 2 {} synth 0.3 sine 440 sine 550", dir_ / "voix.wav");
    SoundDoc doc(sink_, dir_ / "voix.wav");
    ASSERT_TRUE(doc.play());
    ASSERT_TRUE(writeWav(*doc.signal(), dir_ / "reference.wav", sink_));
    const test::WavContent played = test::readWavContent(alsa.outWav());
    EXPECT_EQ(played.rate, kWorkingRate);
    EXPECT_EQ(played.samples16, test::readWavContent(dir_ / "reference.wav").samples16);
    EXPECT_EQ(doc.getState(), SoundState::Loaded);
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_TRUE(sink_.messages.empty());
}

// A two-ear result plays in stereo, left ear on the left.
TEST_F(SoundDocDeviceTest, AStereoResultPlaysBothEars) {
    test::sox("-n -r 20000 -b 16 -c 1 {} synth 0.3 sine 440", dir_ / "voix.wav");
    SoundDoc doc(sink_, dir_ / "voix.wav");
    Signal right = *doc.signal();
    for (std::uint32_t t = 0; t < right.length(); ++t) right[t] *= -0.5;
    std::unique_ptr<SoundDoc> stereo = doc.deriveStereo(SimParams(), *doc.signal(), right);
    ASSERT_TRUE(stereo->play());
    ASSERT_TRUE(stereo->saveAs(dir_ / "reference.wav"));
    const test::WavContent played = test::readWavContent(alsa.outWav());
    EXPECT_EQ(played.channels, 2u);
    EXPECT_EQ(played.rate, kWorkingRate);
    EXPECT_EQ(played.samples16, test::readWavContent(dir_ / "reference.wav").samples16);
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(SoundDocDeviceTest, RecordingsAreNumberedAndReadBack) {
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 20000; ++i) ramp.push_back(static_cast<std::int16_t>(i));
    test::writeWavBytes(dir_ / "bip.wav", {1, 1, 20000, 16}, test::bytes16({100, -100, 100}));
    SoundDoc bip(sink_, dir_ / "bip.wav");

    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        alsa.setCapture(ramp);
        SoundDoc doc(sink_);
        ASSERT_TRUE(doc.startRecording());
        EXPECT_EQ(doc.getState(), SoundState::Recording);
        EXPECT_EQ(doc.getName(), "record" + std::to_string(k) + ".wav");
        EXPECT_EQ(doc.signal(), nullptr);
        EXPECT_EQ(tempFiles().size(), 1u);
        EXPECT_EQ(tempFiles().at(0).rfind("cis_temp0-", 0), 0u);
        // Another sound played meanwhile takes the next temporary number.
        EXPECT_TRUE(bip.play());
        ASSERT_TRUE(alsa.waitForCapture(2 * ramp.size()));
        ASSERT_TRUE(doc.stopRecording());
        ASSERT_EQ(doc.getState(), SoundState::Recorded);
        EXPECT_TRUE(tempFiles().empty());

        // The ramp comes back peak-normalised: sample i is i times sample 1.
        const Signal& s = *doc.signal();
        ASSERT_GE(s.length(), ramp.size());
        EXPECT_EQ(s.rate(), kWorkingRate);
        EXPECT_EQ(s[0], 0.0);
        for (std::size_t i = 2; i < ramp.size(); i += 997) EXPECT_NEAR(s[i], i * s[1], 1e-12) << i;
    }
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(SoundDocDeviceTest, ARecordingCanBeSimulatedAndSaved) {
    std::vector<std::int16_t> noise;
    for (int i = 0; i < 8000; ++i) noise.push_back(static_cast<std::int16_t>((i * 7919) % 20000 - 10000));
    alsa.setCapture(noise);
    SoundDoc doc(sink_);
    ASSERT_TRUE(doc.startRecording());
    // However little was recorded, even nothing, the document is Recorded.
    doc.stopRecording();
    ASSERT_EQ(doc.getState(), SoundState::Recorded);
    std::unique_ptr<SoundDoc> processed = doc.deriveProcessed(SimParams());
    ASSERT_NE(processed, nullptr);
    EXPECT_EQ(processed->getName(), "record0_cis0.wav");
    EXPECT_TRUE(doc.saveAs(dir_ / "record0.wav"));
    EXPECT_EQ(doc.getState(), SoundState::Saved);
}

TEST_F(SoundDocDeviceTest, AFailedReadBackSaysSoAndLeavesNoTemporaryFile) {
    alsa.setCapture(std::vector<std::int16_t>(2000, 1000));
    SoundDoc doc(sink_);
    ASSERT_TRUE(doc.startRecording());
    ASSERT_EQ(tempFiles().size(), 1u);
    // A folder where the recording should be written back.
    const std::filesystem::path temp = std::filesystem::path(alsa.tempFolder()) / tempFiles().at(0);
    std::filesystem::remove(temp);
    std::filesystem::create_directory(temp);
    EXPECT_TRUE(doc.stopRecording());
    EXPECT_EQ(doc.getState(), SoundState::Empty);
    EXPECT_EQ(doc.signal(), nullptr);
    ASSERT_EQ(sink_.messages.size(), 2u);
    EXPECT_EQ(sink_.messages[0], "On n'a pas pu récupérer l'enregistrement.");
    EXPECT_FALSE(sink_.messages[1].empty());  // the device's reason
    EXPECT_TRUE(tempFiles().empty());
}

TEST_F(SoundDocDeviceTest, DestroyingADocumentWhileItRecordsRemovesItsTemporaryFile) {
    alsa.setCapture(std::vector<std::int16_t>(2000, 1000));
    {
        SoundDoc doc(sink_);
        ASSERT_TRUE(doc.startRecording());
        EXPECT_EQ(tempFiles().size(), 1u);
    }
    EXPECT_TRUE(tempFiles().empty());
    EXPECT_TRUE(sink_.messages.empty());
}

}  // namespace
}  // namespace phonara
