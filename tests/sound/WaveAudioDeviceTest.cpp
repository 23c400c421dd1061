// SPDX-License-Identifier: GPL-3.0-or-later
// The audio device on PortAudio over ALSA file devices: what is played arrives
// in OUT.wav, what IN.raw holds comes back from a recording.

#include "AlsaTestConfig.h"
#include "SoundTestSupport.h"

#include "sound/WaveAudioDevice.h"
#include "wav/WavFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace phonara {
namespace {

using test::AlsaTestConfig;
using test::ScratchDir;

const AlsaTestConfig& alsa = AlsaTestConfig::withFileDevices();

// Waits (without a clock-based verdict) until the device holds `frames`.
bool waitForFrames(const WaveAudioDevice& device, std::uint64_t frames) {
    for (int i = 0; i < 30000 && device.recordedFrames() < frames; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return device.recordedFrames() >= frames;
}

class WaveAudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove(alsa.outWav()); }
    ScratchDir dir_;
};

TEST_F(WaveAudioDeviceTest, PlaysAFileSampleForSample) {
    const struct {
        std::uint16_t channels;
        std::uint32_t rate;
        std::uint16_t bits;
    } formats[] = {{1, 20000, 16}, {2, 44100, 16}, {1, 8000, 8}};
    for (const auto& f : formats) {
        SCOPED_TRACE(std::to_string(f.channels) + " channels, " + std::to_string(f.rate) + " Hz, " +
                     std::to_string(f.bits) + " bits");
        const std::uint32_t frames = 6007;  // not a multiple of any buffer size
        WavFile wav;
        ASSERT_TRUE(wav.openForWriting(dir_ / "in.wav"));
        wav.setPcmFormat(f.rate, static_cast<std::int16_t>(f.bits), static_cast<std::int16_t>(f.channels));
        std::vector<std::int16_t> s16;
        std::vector<std::uint8_t> s8;
        for (std::uint32_t i = 0; i < frames * f.channels; ++i) {
            s16.push_back(static_cast<std::int16_t>((i * 7919u) % 65536u - 32768));
            s8.push_back(static_cast<std::uint8_t>((i * 31u) % 256u));
        }
        ASSERT_TRUE(f.bits == 16 ? wav.writeBlock16(s16.data(), frames) : wav.writeBlock8(s8.data(), frames));
        ASSERT_TRUE(wav.close());

        WaveAudioDevice device;
        ASSERT_TRUE(device.open(dir_ / "in.wav")) << device.lastResult().message;
        ASSERT_TRUE(device.play()) << device.lastResult().message;
        ASSERT_TRUE(device.close());

        const test::WavContent out = test::readWavContent(alsa.outWav());
        EXPECT_EQ(out.channels, f.channels);
        EXPECT_EQ(out.rate, f.rate);
        if (f.bits == 16)
            EXPECT_EQ(out.samples16, s16);
        else
            EXPECT_EQ(out.samples8, s8);
    }
}

TEST_F(WaveAudioDeviceTest, RecordsWhatTheDeviceDelivers) {
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 30000; ++i) ramp.push_back(static_cast<std::int16_t>(i - 15000));
    alsa.setCapture(ramp);

    WaveAudioDevice device;
    ASSERT_TRUE(device.open("")) << device.lastResult().message;
    ASSERT_TRUE(device.record(1, 20000, 16)) << device.lastResult().message;
    // Wait for the whole ramp: the file device goes on with silence after it, so
    // how much more arrives before stop() depends on the machine's load.
    ASSERT_TRUE(waitForFrames(device, ramp.size()));
    ASSERT_TRUE(device.stop()) << device.lastResult().message;
    ASSERT_TRUE(device.save(dir_ / "rec.wav")) << device.lastResult().message;
    const std::uint64_t recorded = device.recordedFrames();
    ASSERT_TRUE(device.close());

    const test::WavContent rec = test::readWavContent(dir_ / "rec.wav");
    EXPECT_EQ(rec.channels, 1);
    EXPECT_EQ(rec.rate, 20000u);
    EXPECT_EQ(rec.bits, 16);
    ASSERT_EQ(rec.samples16.size(), recorded);
    ASSERT_GE(rec.samples16.size(), ramp.size());
    EXPECT_EQ(std::vector<std::int16_t>(rec.samples16.begin(), rec.samples16.begin() + ramp.size()), ramp);
}

TEST_F(WaveAudioDeviceTest, ARefusedFormatRecordsNothing) {
    WaveAudioDevice device;
    ASSERT_TRUE(device.open(""));
    EXPECT_FALSE(device.record(1, 20000, 24));
    EXPECT_EQ(device.lastResult().code, WaveAudioDevice::kFormatRefused);
    EXPECT_FALSE(device.record(500, 20000, 16));  // more channels than the device has
    EXPECT_EQ(device.lastResult().code, WaveAudioDevice::kFormatRefused);
    EXPECT_EQ(device.recordedFrames(), 0u);
    EXPECT_FALSE(device.stop());
    EXPECT_FALSE(device.save(dir_ / "rec.wav"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "rec.wav"));
    EXPECT_TRUE(device.close());
}

TEST_F(WaveAudioDeviceTest, OperationsOutOfOrderFailAndLeaveTheDeviceUsable) {
    test::writeWavBytes(dir_ / "in.wav", {1, 1, 20000, 16}, test::bytes16({1, 2, 3}));
    std::ofstream(dir_ / "notes.wav") << "not a sound";

    WaveAudioDevice device;
    // Closed.
    EXPECT_FALSE(device.play());
    EXPECT_EQ(device.lastResult().code, WaveAudioDevice::kOutOfOrder);
    EXPECT_FALSE(device.record(1, 20000, 16));
    EXPECT_FALSE(device.stop());
    EXPECT_FALSE(device.save(dir_ / "x.wav"));
    EXPECT_FALSE(device.close());
    EXPECT_EQ(device.lastResult().code, WaveAudioDevice::kOutOfOrder);
    EXPECT_FALSE(device.lastResult().message.empty());
    // Files that cannot be played.
    EXPECT_FALSE(device.open(dir_ / "missing.wav"));
    EXPECT_EQ(device.lastResult().code, WaveAudioDevice::kBadFile);
    EXPECT_FALSE(device.open(dir_ / "notes.wav"));
    EXPECT_EQ(device.lastResult().code, WaveAudioDevice::kBadFile);
    // Open for playback: no recording, no second open.
    ASSERT_TRUE(device.open(dir_ / "in.wav"));
    EXPECT_FALSE(device.open(dir_ / "in.wav"));
    EXPECT_EQ(device.lastResult().code, WaveAudioDevice::kAlreadyOpen);
    EXPECT_FALSE(device.record(1, 20000, 16));
    EXPECT_FALSE(device.save(dir_ / "x.wav"));
    EXPECT_TRUE(device.play());
    EXPECT_TRUE(device.close());
    // Open for recording: nothing to play.
    ASSERT_TRUE(device.open(""));
    EXPECT_FALSE(device.play());
    ASSERT_TRUE(device.record(1, 20000, 16));
    EXPECT_FALSE(device.record(1, 20000, 16));  // already recording
    EXPECT_TRUE(device.stop());
    EXPECT_FALSE(device.stop());
    EXPECT_TRUE(device.close());
    EXPECT_EQ(device.lastResult().code, WaveAudioDevice::kOk);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x.wav"));
}

TEST_F(WaveAudioDeviceTest, ADeviceDestroyedWhileRecordingStopsCleanly) {
    auto device = std::make_unique<WaveAudioDevice>();
    ASSERT_TRUE(device->open(""));
    ASSERT_TRUE(device->record(2, 48000, 8));
    ASSERT_TRUE(waitForFrames(*device, 1000));
    device.reset();
    // PortAudio is still usable afterwards.
    WaveAudioDevice again;
    EXPECT_TRUE(again.open(""));
    EXPECT_TRUE(again.close());
}

}  // namespace
}  // namespace phonara
