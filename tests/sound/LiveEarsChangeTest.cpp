// SPDX-License-Identifier: GPL-3.0-or-later
// New ears while listening live, through a real, paced sound server: a
// change between two-ear setups is heard without a restart and moves the
// stated latency; a change from one channel to two ears restarts into stereo
// and keeps what the microphone heard.

#include "PulseTestServer.h"
#include "SoundTestSupport.h"

#include "binaural/BinauralStream.h"
#include "dsp/LiveSimulator.h"
#include "dsp/WorkingRate.h"
#include "sound/LiveListening.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>

namespace phonara {
namespace {

using test::PulseTestServer;
using test::ScratchDir;

constexpr std::uint32_t kRate = 48000;
constexpr double kTone = 1000.0;

EarsSetup earsOf(EarsPreset preset) { return EarsSetup::of(Ears::preset(preset)); }

void wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// What came out of each ear over a second: its RMS and how much of its
// energy is the microphone's tone (near 1 for an ear that passes the tone
// as it is, small for an implant, whose carriers spread it over its band).
struct EarHeard {
    double rms = 0.0;
    double tone = 0.0;
};

EarHeard measure(const std::vector<std::int16_t>& stereo, int channel) {
    // The last second, away from the recorder's start.
    const std::size_t frames = stereo.size() / 2, n = std::min<std::size_t>(frames, kRate);
    double energy = 0.0, re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = stereo[2 * (frames - n + i) + static_cast<std::size_t>(channel)] / 32768.0;
        const double phase = 2.0 * std::numbers::pi * kTone * static_cast<double>(i) / kRate;
        energy += x * x;
        re += x * std::cos(phase);
        im += x * std::sin(phase);
    }
    EarHeard heard;
    if (n == 0 || energy == 0.0) return heard;
    heard.rms = std::sqrt(energy / static_cast<double>(n));
    heard.tone = 2.0 * (re * re + im * im) / (static_cast<double>(n) * energy);
    return heard;
}

class LiveEarsChangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.ok()) GTEST_SKIP() << "no paced sound server: " << server_.why();
        test::sox("-n -r 48000 -b 16 -c 1 {} synth 30 sine 1000 vol 0.3", dir_ / "tone.wav");
        microphone_ = server_.playIntoMicrophone(dir_ / "tone.wav");
    }
    void TearDown() override { PulseTestServer::finish(microphone_); }

    // Waits until sound flows, then records the output in stereo for 1.5 s.
    std::vector<std::int16_t> recordOutput(LiveListening& live, const std::string& name) {
        const double from = live.session().stats().seconds;
        for (int i = 0; i < 100 && live.session().stats().seconds < from + 0.5; ++i) wait(20);
        const pid_t recorder = server_.recordOutput(dir_ / name, kRate, 2);
        wait(1500);
        PulseTestServer::finish(recorder);
        return PulseTestServer::readRaw(dir_ / name);
    }

    PulseTestServer& server_ = PulseTestServer::instance();
    ScratchDir dir_;
    pid_t microphone_ = -1;
};

TEST_F(LiveEarsChangeTest, NewTwoEarSetupsAreHeardAtOnceAndTheLatencyFollowsTheirDelay) {
    const SimParams params;
    LiveListening live;
    ASSERT_TRUE(live.start(params, LiveSession::Options(), earsOf(EarsPreset::SingleSidedDeafness)))
        << live.session().error();
    ASSERT_TRUE(live.twoEars());
    const std::vector<std::int16_t> before = recordOutput(live, "before.raw");

    // The normal right ear becomes an implant: the right earphone changes,
    // the left implant goes on as it was.
    ASSERT_TRUE(live.setEars(params, earsOf(EarsPreset::Bilateral)));
    EXPECT_TRUE(live.twoEars());
    ASSERT_TRUE(live.ears().has_value());
    EXPECT_EQ(live.ears()->ears.right.kind, Ear::Kind::Implant);
    wait(300);  // the warm-up and crossfade take 70 ms
    const std::vector<std::int16_t> after = recordOutput(live, "after.raw");
    const EarHeard leftBefore = measure(before, 0), rightBefore = measure(before, 1);
    const EarHeard leftAfter = measure(after, 0), rightAfter = measure(after, 1);
    std::printf("tone share: left %.2f -> %.2f, right %.2f -> %.2f\n", leftBefore.tone, leftAfter.tone,
                rightBefore.tone, rightAfter.tone);
    EXPECT_GT(rightBefore.tone, 0.8);
    EXPECT_LT(rightAfter.tone, 0.3);
    EXPECT_GT(rightAfter.rms, 0.002);  // an implant, not silence
    EXPECT_LT(leftBefore.tone, 0.3);
    EXPECT_LT(leftAfter.tone, 0.3);
    EXPECT_NEAR(leftAfter.rms, leftBefore.rms, 0.5 * leftBefore.rms);

    // An impaired ear waits for its frames: the stated latency grows by the
    // difference of the two streams' delays once the new one has taken over.
    auto delayOf = [&](EarsPreset preset) {
        const EarsSetup ears = earsOf(preset);
        return static_cast<double>(BinauralStream(params, ears, kWorkingRate,
                                                  BinauralStream::liveCalibration(ears.ears.presentationLevelDbSpl), 1,
                                                  BinauralStream::liveFrameLength(kWorkingRate))
                                       .delay()) /
               kWorkingRate;
    };
    const double grows = delayOf(EarsPreset::Bimodal) - delayOf(EarsPreset::Bilateral);
    ASSERT_GT(grows, 0.005) << "the fixture needs ears of different delays";
    auto latency = [&] {  // averaged: the queued sound varies a little
        double sum = 0.0;
        for (int i = 0; i < 10; ++i, wait(30)) sum += live.session().stats().latency;
        return sum / 10.0;
    };
    const double bilateral = latency();
    ASSERT_TRUE(live.setEars(params, earsOf(EarsPreset::Bimodal)));
    wait(300);
    const double bimodal = latency();
    EXPECT_NEAR(bimodal - bilateral, grows, 0.004);
    live.stop();
}

TEST_F(LiveEarsChangeTest, FromOneChannelToTwoEarsTheSessionRestartsInStereoAndKeepsWhatWasHeard) {
    const SimParams params;
    LiveListening live;
    ASSERT_TRUE(live.start(params, LiveSession::Options(), earsOf(EarsPreset::Unilateral))) << live.session().error();
    ASSERT_FALSE(live.twoEars());
    const std::vector<std::int16_t> mono = recordOutput(live, "mono.raw");
    const double heardBefore = live.session().stats().seconds;
    const EarHeard left = measure(mono, 0), right = measure(mono, 1);
    EXPECT_GT(left.rms, 0.002);
    EXPECT_NEAR(right.rms, left.rms, 0.05 * left.rms);  // one channel, in both earphones
    EXPECT_NEAR(right.tone, left.tone, 0.05);

    ASSERT_TRUE(live.setEars(params, earsOf(EarsPreset::SingleSidedDeafness))) << live.session().error();
    EXPECT_TRUE(live.running());
    EXPECT_TRUE(live.twoEars());
    const std::vector<std::int16_t> stereo = recordOutput(live, "stereo.raw");
    const EarHeard implant = measure(stereo, 0), normal = measure(stereo, 1);
    std::printf("tone share after the restart: left %.2f, right %.2f\n", implant.tone, normal.tone);
    EXPECT_LT(implant.tone, 0.3);
    EXPECT_GT(implant.rms, 0.002);
    EXPECT_GT(normal.tone, 0.8);
    // One listening: the time and what the microphone heard carry over.
    const LiveSession::Stats stats = live.session().stats();
    EXPECT_GT(stats.seconds, heardBefore + 1.0);
    live.stop();
    const Signal kept = live.session().keptInput();
    EXPECT_GT(static_cast<double>(kept.length()) / kWorkingRate, heardBefore + 1.0);

    // And back to one channel.
    ASSERT_TRUE(live.start(params, LiveSession::Options(), earsOf(EarsPreset::Bilateral)));
    ASSERT_TRUE(live.setEars(params, std::nullopt)) << live.session().error();
    EXPECT_TRUE(live.running());
    EXPECT_FALSE(live.twoEars());
    EXPECT_FALSE(live.ears().has_value());
    const std::vector<std::int16_t> back = recordOutput(live, "back.raw");
    EXPECT_NEAR(measure(back, 1).rms, measure(back, 0).rms, 0.05 * measure(back, 0).rms);
    live.stop();
    // Stopped, new ears change nothing and say so.
    EXPECT_FALSE(live.setEars(params, earsOf(EarsPreset::Bilateral)));
    EXPECT_FALSE(live.running());
}

}  // namespace
}  // namespace phonara
