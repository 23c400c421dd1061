// SPDX-License-Identifier: GPL-3.0-or-later
// Without any sound device, every operation fails cleanly and the documents
// say why.

#include "AlsaTestConfig.h"
#include "SoundTestSupport.h"

#include "sound/SoundDoc.h"
#include "sound/WaveAudioDevice.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace phonara {
namespace {

using test::AlsaTestConfig;
using test::RecordingSink;
using test::ScratchDir;

const AlsaTestConfig& alsa = AlsaTestConfig::withoutDevices();

TEST(NoDevice, TheDeviceRefusesEverything) {
    ScratchDir dir;
    test::writeWavBytes(dir / "in.wav", {1, 1, 20000, 16}, test::bytes16({1, 2, 3}));
    WaveAudioDevice device;
    EXPECT_FALSE(device.open(""));
    EXPECT_EQ(device.lastResult().code, WaveAudioDevice::kNoDevice);
    EXPECT_FALSE(device.record(1, 20000, 16));
    EXPECT_FALSE(device.stop());
    EXPECT_FALSE(device.save(dir / "rec.wav"));
    EXPECT_FALSE(device.close());
    EXPECT_FALSE(device.open(dir / "in.wav"));
    EXPECT_EQ(device.lastResult().code, WaveAudioDevice::kNoDevice);
    EXPECT_FALSE(device.play());
    EXPECT_FALSE(std::filesystem::exists(dir / "rec.wav"));
}

TEST(NoDevice, ARecordingThatCannotStartLeavesAnEmptyNamedDocument) {
    SoundDoc::resetCounters();
    RecordingSink sink;
    SoundDoc doc(sink);
    EXPECT_FALSE(doc.startRecording());
    EXPECT_EQ(sink.messages,
              (std::vector<std::string>{"On n'a pas pu commencer l'enregistrement.", "No recording device"}));
    EXPECT_EQ(doc.getState(), SoundState::Empty);
    EXPECT_EQ(doc.getName(), "record0.wav");
    EXPECT_EQ(doc.signal(), nullptr);

    // Nothing on it may fail.
    sink.messages.clear();
    EXPECT_TRUE(doc.stopRecording());
    EXPECT_EQ(doc.getState(), SoundState::Empty);
    EXPECT_FALSE(doc.play());
    EXPECT_FALSE(doc.save());
    EXPECT_EQ(doc.deriveProcessed(SimParams()), nullptr);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_TRUE(std::filesystem::is_empty(alsa.tempFolder()));

    // The next recording takes the next number.
    SoundDoc next(sink);
    EXPECT_FALSE(next.startRecording());
    EXPECT_EQ(next.getName(), "record1.wav");
}

TEST(NoDevice, PlayingSaysWhyNothingIsHeard) {
    ScratchDir dir;
    test::writeWavBytes(dir / "in.wav", {1, 1, 20000, 16}, test::bytes16({1, 2, 3}));
    RecordingSink sink;
    SoundDoc doc(sink, dir / "in.wav");
    ASSERT_EQ(doc.getState(), SoundState::Loaded);
    EXPECT_FALSE(doc.play());
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"On n'a pas pu jouer le son.", "No playback device"}));
    EXPECT_EQ(doc.getState(), SoundState::Loaded);
}

}  // namespace
}  // namespace phonara
