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

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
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

// What came out of each ear over the second ending at frame `end` (the
// recording's end when past it): its RMS and how much of
// its energy is the microphone's tone (near 1 for an ear that passes the
// tone as it is, small for an implant, whose carriers spread it over its
// band). The share is the median over 100 ms windows, so that a dropout on a
// busy machine spoils one window, not the whole.
// An implant's share stays well under this (0.1 to 0.3 measured, the pulses
// at the envelope's peaks passing some of the tone); a clean tone's is near 1.
constexpr double kImplantToneShare = 0.45;

struct EarHeard {
    double rms = 0.0;
    double tone = 0.0;
};

EarHeard measure(const std::vector<std::int16_t>& stereo, int channel, std::size_t end = SIZE_MAX) {
    constexpr std::size_t kWindow = kRate / 10;
    const std::size_t frames = std::min(stereo.size() / 2, end), n = std::min<std::size_t>(frames, kRate);
    auto at = [&](std::size_t i) { return stereo[2 * (frames - n + i) + static_cast<std::size_t>(channel)] / 32768.0; };
    EarHeard heard;
    double energy = 0.0;
    for (std::size_t i = 0; i < n; ++i) energy += at(i) * at(i);
    if (n == 0) return heard;
    heard.rms = std::sqrt(energy / static_cast<double>(n));
    std::vector<double> shares;
    for (std::size_t start = 0; start + kWindow <= n; start += kWindow) {
        double e = 0.0, re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < kWindow; ++i) {
            const double x = at(start + i);
            const double phase = 2.0 * std::numbers::pi * kTone * static_cast<double>(i) / kRate;
            e += x * x;
            re += x * std::cos(phase);
            im += x * std::sin(phase);
        }
        shares.push_back(e > 0.0 ? 2.0 * (re * re + im * im) / (static_cast<double>(kWindow) * e) : 0.0);
    }
    if (shares.empty()) return heard;
    std::nth_element(shares.begin(), shares.begin() + static_cast<std::ptrdiff_t>(shares.size() / 2), shares.end());
    heard.tone = shares[shares.size() / 2];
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

    // Once sound flows, records the output in stereo for 2.5 s, makes the
    // change, and records 2 s more: one recording throughout, since a
    // recorder started afresh may miss the sink's first second. The frame
    // at which the change came is estimated from the clock.
    struct Across {
        std::vector<std::int16_t> stereo;
        std::size_t change = 0;
        std::size_t before() const { return change - kRate / 4; }  // a second's end, before the change
    };
    Across recordAcross(LiveListening& live, const std::string& name, const std::function<void()>& change) {
        const double from = live.session().stats().seconds;
        for (int i = 0; i < 100 && live.session().stats().seconds < from + 0.5; ++i) wait(20);
        const pid_t recorder = server_.recordOutput(dir_ / name, kRate, 2);
        wait(2500);
        const auto changedAt = std::chrono::steady_clock::now();
        change();
        wait(2000);
        const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - changedAt).count();
        PulseTestServer::finish(recorder);
        Across run;
        run.stereo = PulseTestServer::readRaw(dir_ / name);
        const auto tail = static_cast<std::size_t>(after * kRate);
        run.change = run.stereo.size() / 2 > tail + kRate ? run.stereo.size() / 2 - tail : kRate;
        return run;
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
    // The normal right ear becomes an implant: the right earphone changes,
    // the left implant goes on as it was.
    const Across run = recordAcross(live, "change.raw", [&] {
        ASSERT_TRUE(live.setEars(params, earsOf(EarsPreset::Bilateral)));
    });
    EXPECT_TRUE(live.twoEars());
    ASSERT_TRUE(live.ears().has_value());
    EXPECT_EQ(live.ears()->ears.right.kind, Ear::Kind::Implant);
    const EarHeard leftBefore = measure(run.stereo, 0, run.before()), rightBefore = measure(run.stereo, 1, run.before());
    const EarHeard leftAfter = measure(run.stereo, 0), rightAfter = measure(run.stereo, 1);
    std::printf("tone share: left %.2f -> %.2f, right %.2f -> %.2f\n", leftBefore.tone, leftAfter.tone,
                rightBefore.tone, rightAfter.tone);
    EXPECT_GT(rightBefore.tone, 0.5);
    EXPECT_LT(rightAfter.tone, kImplantToneShare);
    EXPECT_GT(rightAfter.rms, 0.002);  // an implant, not silence
    EXPECT_LT(leftBefore.tone, kImplantToneShare);
    EXPECT_LT(leftAfter.tone, kImplantToneShare);
    EXPECT_NEAR(leftAfter.rms, leftBefore.rms, 0.5 * leftBefore.rms);

    // An impaired ear waits for its frames: once the new stream has taken
    // over, the processor's delay in the stated latency is its delay.
    // (The stated latency itself also holds the sound queued for the output,
    // which drifts on a busy machine by more than the 3 ms an impaired ear adds.)
    auto delayOf = [&](EarsPreset preset) {
        const EarsSetup ears = earsOf(preset);
        return LiveSimulator::kDelay +
               static_cast<std::uint32_t>(
                   BinauralStream(params, ears, kWorkingRate,
                                  BinauralStream::liveCalibration(ears.ears.presentationLevelDbSpl), 1,
                                  BinauralStream::liveFrames(kWorkingRate))
                       .delay());
    };
    ASSERT_NE(delayOf(EarsPreset::Bimodal), delayOf(EarsPreset::Bilateral))
        << "the fixture needs ears of different delays";
    EXPECT_EQ(live.session().processorDelay(), delayOf(EarsPreset::Bilateral));
    ASSERT_TRUE(live.setEars(params, earsOf(EarsPreset::Bimodal)));
    wait(300);
    EXPECT_EQ(live.session().processorDelay(), delayOf(EarsPreset::Bimodal));
    ASSERT_TRUE(live.setEars(params, earsOf(EarsPreset::Bilateral)));
    wait(300);
    EXPECT_EQ(live.session().processorDelay(), delayOf(EarsPreset::Bilateral));
    live.stop();
}

TEST_F(LiveEarsChangeTest, FromOneChannelToTwoEarsTheSessionRestartsInStereoAndKeepsWhatWasHeard) {
    const SimParams params;
    LiveListening live;
    ASSERT_TRUE(live.start(params, LiveSession::Options(), earsOf(EarsPreset::Unilateral))) << live.session().error();
    ASSERT_FALSE(live.twoEars());
    double heardBefore = 0.0, took = 0.0;
    const Across run = recordAcross(live, "across.raw", [&] {
        heardBefore = live.session().stats().seconds;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(live.setEars(params, earsOf(EarsPreset::SingleSidedDeafness))) << live.session().error();
        took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    });
    EXPECT_TRUE(live.running());
    EXPECT_TRUE(live.twoEars());
    const EarHeard left = measure(run.stereo, 0, run.before()), right = measure(run.stereo, 1, run.before());
    EXPECT_GT(left.rms, 0.002);
    EXPECT_NEAR(right.rms, left.rms, 0.05 * left.rms);  // one channel, in both earphones
    EXPECT_NEAR(right.tone, left.tone, 0.05);
    const std::vector<std::int16_t>& stereo = run.stereo;
    std::size_t silent = 0, longest = 0;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
        silent = std::abs(stereo[i]) < 30 && std::abs(stereo[i + 1]) < 30 ? silent + 1 : 0;
        longest = std::max(longest, silent);
    }
    std::printf("the restart into stereo took %.0f ms; the longest silence heard %.0f ms\n", took,
                static_cast<double>(longest) * 1e3 / kRate);
    const EarHeard implant = measure(stereo, 0), normal = measure(stereo, 1);
    std::printf("tone share after the restart: left %.2f, right %.2f\n", implant.tone, normal.tone);
    EXPECT_LT(implant.tone, kImplantToneShare);
    EXPECT_GT(implant.rms, 0.002);
    EXPECT_GT(normal.tone, 0.5);
    // One listening: the time and what the microphone heard carry over.
    const LiveSession::Stats stats = live.session().stats();
    EXPECT_GT(stats.seconds, heardBefore + 1.0);
    live.stop();
    const Signal kept = live.session().keptInput();
    EXPECT_GT(static_cast<double>(kept.length()) / kWorkingRate, heardBefore + 1.0);

    // And back to one channel.
    ASSERT_TRUE(live.start(params, LiveSession::Options(), earsOf(EarsPreset::Bilateral)));
    const Across back = recordAcross(live, "back.raw", [&] {
        ASSERT_TRUE(live.setEars(params, std::nullopt)) << live.session().error();
    });
    EXPECT_TRUE(live.running());
    EXPECT_FALSE(live.twoEars());
    EXPECT_FALSE(live.ears().has_value());
    EXPECT_GT(measure(back.stereo, 0).rms, 0.002);
    EXPECT_NEAR(measure(back.stereo, 1).rms, measure(back.stereo, 0).rms, 0.05 * measure(back.stereo, 0).rms);
    live.stop();
    // Stopped, new ears change nothing and say so.
    EXPECT_FALSE(live.setEars(params, earsOf(EarsPreset::Bilateral)));
    EXPECT_FALSE(live.running());
}

}  // namespace
}  // namespace phonara
