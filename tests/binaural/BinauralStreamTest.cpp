// SPDX-License-Identifier: GPL-3.0-or-later
// Two ears block by block: the same result for any cut into blocks, the
// whole-sound simulator's result (exactly where it runs the same streams,
// within the stated tolerance where it does not), today's live simulation
// where nothing depends on level.

#include "binaural/BinauralSimulator.h"
#include "binaural/BinauralStream.h"
#include "binaural/ImplantEarSimulator.h"
#include "binaural/ImplantEarStream.h"
#include "dsp/LiveSimulator.h"
#include "implant/ImplantMap.h"
#include "dsp/WorkingRate.h"

#include "Babble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace phonara {
namespace {

// The rate every stream and simulator below is built at, so sample indices of the streams and of
// the whole-sound results line up one to one.
constexpr std::uint32_t kRate = kWorkingRate;

using test::babble;

// Mean power in dB relative to unit amplitude: 10·log10 of the mean square. Example: a constant
// 0.1 gives 10·log10(0.01) = -20 dB. An all-zero buffer gives minus infinity, which the block test
// guards against before comparing.
double rmsDb(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += x[i] * x[i];
    return 10.0 * std::log10(sum / static_cast<double>(n));
}

// Ear::of's implant defaults with loudnessGrowth switched on, so this ear's output depends on the
// presentation level.
Ear implantAtLevels() {
    Ear ear = Ear::of(Ear::Kind::Implant);
    ear.loudnessGrowth = true;
    return ear;
}

// The presentation level defaults to 65 dB SPL; both ears are moved in, so callers pass copies or
// temporaries.
Ears earsOf(Ear left, Ear right, double level = 65.0) {
    Ears ears;
    ears.presentationLevelDbSpl = level;
    ears.left = std::move(left);
    ears.right = std::move(right);
    return ears;
}

struct Case {
    std::string name;
    SimParams params;
    Ears ears;
};

// Three configurations: the two presets, then an implant ear with AGC and an audiogram under EAS
// with a 600 Hz cutoff, facing a normal ear at 75 dB SPL. Later tests pick cases by index, so
// their order matters.
std::vector<Case> cases() {
    std::vector<Case> list;
    list.push_back({"bimodal", SimParams(), Ears::preset(EarsPreset::Bimodal)});
    list.push_back({"bilateral", SimParams(), Ears::preset(EarsPreset::Bilateral)});
    Ear rich = implantAtLevels();
    rich.agc = true;
    rich.hasAudiogram = true;
    rich.audiogram = Audiogram({20, 30, 50, 70, 90, 100, 110});
    SimParams eas;
    eas.eas.set(true);
    eas.cutoff_freq.set(600);
    list.push_back({"agc, eas through residual hearing | normal", eas, earsOf(rich, Ear::of(Ear::Kind::Normal), 75)});
    return list;
}

struct StereoOut {
    std::vector<double> left, right;
};

// Feeds both signals through the stream in chunks of `block` samples, the last one shorter: 1000
// samples in blocks of 256 go as 256, 256, 256, 232. `extra` zeros are appended so that output
// delayed by the stream can be read to its end; the outputs are as long as the padded left input.
StereoOut runStream(BinauralStream& stream, const Signal& left, const Signal& right, std::size_t block,
                    std::size_t extra = 0) {
    std::vector<double> l(left.data(), left.data() + left.length()), r(right.data(), right.data() + right.length());
    l.resize(l.size() + extra, 0.0);
    r.resize(r.size() + extra, 0.0);
    StereoOut out{std::vector<double>(l.size()), std::vector<double>(l.size())};
    for (std::size_t at = 0; at < l.size(); at += block) {
        const std::size_t n = std::min(block, l.size() - at);
        // Each call writes only its own slice of both outputs, so every cut covers every sample
        // exactly once.
        stream.process(l.data() + at, r.data() + at, out.left.data() + at, out.right.data() + at, n);
    }
    return out;
}

// Hand-set map levels (all thresholds -40 dB and comforts 0 dB, except contact 0's threshold at
// -30 and contact 1's comfort at +6) and growth settings must give the stream the reference
// simulator's per-channel amplitude, to a relative 1e-12.
TEST(ImplantEarStream, ItsFoldedLoudnessGrowthIsTheSimulatorsMapping) {
    SimParams params;
    ImplantMap map = ImplantMap::fromParams(params);
    map.fromParameters = false;
    map.thresholdLevelsDb.assign(map.contacts, -40.0);
    map.comfortLevelsDb.assign(map.contacts, 0.0);
    map.thresholdLevelsDb[0] = -30.0;
    map.comfortLevelsDb[1] = 6.0;
    ImplantEarSimulator::Settings settings;
    settings.map = map;
    settings.growth = {30.0, 70.0, 200.0};
    const LevelCalibration input(92.0), output(BinauralSimulator::kOutputUnitRmsDbSpl);
    const ImplantEarSimulator reference(params, kRate, settings);
    const ImplantEarStream stream(params, kRate, settings, input, output, 1);
    // Channels 0 and 1 carry the altered threshold and comfort; channel 5 keeps the common ones.
    for (std::uint32_t channel : {0u, 1u, 5u}) {
        // The levels sit just either side of 30 and 70, the first two growth values, so both sides
        // of each are checked.
        for (const double level : {10.0, 29.9, 30.1, 35.0, 50.0, 69.9, 70.0, 90.0}) {
            // The envelope that the reference maps back to `level`: the calibrated RMS at that
            // level divided by the reference's envelope-to-RMS factor.
            const double envelope = input.rmsAt(level) / reference.envelopeToRms();
            const double want = reference.channelAmplitude(envelope, channel, input, output);
            // The tolerance scales with `want`, so a zero `want` would demand an exact zero.
            EXPECT_NEAR(stream.channelAmplitude(envelope, channel), want, 1e-12 * want)
                << "channel " << channel << " at " << level << " dB SPL";
        }
    }
}

// Every run gets the same seeds, calibration and trailing 9, so only the block size differs;
// ASSERT_EQ demands that the state carried across calls reproduce the one-call run to the bit,
// from single samples up to 3001-sample blocks.
TEST(BinauralStream, TheResultDoesNotDependOnTheBlocks) {
    const Signal left = babble(0.3, 5), right = babble(0.3, 6);
    for (const Case& c : cases()) {
        const EarsSetup setup = EarsSetup::of(c.ears);
        // One calibration from both whole signals at the case's presentation level, shared by
        // every run of the case.
        const LevelCalibration input = BinauralSimulator::inputCalibration(left, right, c.ears.presentationLevelDbSpl);
        BinauralStream whole(c.params, setup, kRate, input, 9);
        const StereoOut expected = runStream(whole, left, right, left.length());
        // A silent right ear would let the exact comparison below pass trivially.
        ASSERT_GT(rmsDb(expected.right.data(), expected.right.size()), -200.0) << c.name;
        for (const std::size_t block : {std::size_t{1}, std::size_t{100}, std::size_t{256}, std::size_t{3001}}) {
            BinauralStream stream(c.params, setup, kRate, input, 9);
            const StereoOut got = runStream(stream, left, right, block);
            for (std::size_t t = 0; t < left.length(); ++t) {
                ASSERT_EQ(got.left[t], expected.left[t]) << c.name << ", block " << block << ", " << t;
                ASSERT_EQ(got.right[t], expected.right[t]) << c.name << ", block " << block << ", " << t;
            }
        }
    }
}

TEST(BinauralStream, ImplantedEarsAreTheWholeSoundSimulatorsLateByTheDelay) {
    // The whole-sound simulator runs implanted ears through the same stream:
    // where it has no peak to bring down, the two agree to the last bit.
    const Signal left = babble(0.4, 7), right = babble(0.4, 8);
    const std::vector<Case> all = cases();
    // Only the bilateral and the AGC/EAS cases; the bimodal preset is checked by level, within a
    // tolerance, further down.
    for (const Case& c : {all[1], all[2]}) {
        const EarsSetup setup = EarsSetup::of(c.ears);
        const auto offline = BinauralSimulator(c.params, setup).process(left, right, 4);
        const LevelCalibration input = BinauralSimulator::inputCalibration(left, right, c.ears.presentationLevelDbSpl);
        BinauralStream stream(c.params, setup, kRate, input, 4);
        // delay() zeros appended to the input let the stream flush its last delay() samples.
        const StereoOut got = runStream(stream, left, right, 512, stream.delay());
        for (std::uint32_t t = 0; t < left.length(); ++t) {
            ASSERT_EQ(got.left[t + stream.delay()], offline.left[t]) << c.name << " at " << t;
            ASSERT_EQ(got.right[t + stream.delay()], offline.right[t]) << c.name << " at " << t;
        }
    }
}

// For five parameter sets at 45, 65 and 80 dB SPL, the stream's overall level over one second of
// babble must stay within kLevelToleranceDb of the whole-sound simulator's; samples themselves are
// not compared.
TEST(BinauralStream, AnImplantedEarsLevelIsTheWholeSoundSimulatorsWithinTheTolerance) {
    const Signal sound = babble(1.0, 11);
    const std::pair<const char*, std::function<void(SimParams&)>> sets[] = {
        {"defaults", [](SimParams&) {}},
        {"noise carriers", [](SimParams& p) { p.synchronization.set(0.0); }},
        {"pulse carriers", [](SimParams& p) { p.synchronization.set(1.0); }},
        {"rectifier, few channels", [](SimParams& p) { p.envelopeDetection.set(1u); p.n_on.set(3u); }},
        {"freq_shift", [](SimParams& p) { p.freq_shift.set(true); }},
    };
    const LevelCalibration output(BinauralSimulator::kOutputUnitRmsDbSpl);
    for (const auto& [name, change] : sets) {
        SimParams params;
        change(params);
        for (const double level : {45.0, 65.0, 80.0}) {
            const LevelCalibration input = LevelCalibration::presenting(sound, level);
            ImplantEarSimulator::Settings settings;
            // The whole-sound run's noise generator and the stream below both get 3.
            NoiseGenerator noise(3);
            const Signal whole = ImplantEarSimulator(params, kRate, settings).process(sound, input, output, noise);
            ImplantEarStream stream(params, kRate, settings, input, output, 3);
            std::vector<double> y(sound.length());
            // One call over the whole sound with no padding; only levels are compared, so any
            // delay does not matter.
            stream.process(sound.data(), y.data(), y.size());
            const double difference = rmsDb(y.data(), y.size()) - rmsDb(whole.data(), whole.length());
            EXPECT_LT(std::fabs(difference), ImplantEarStream::kLevelToleranceDb)
                << name << " at " << level << " dB SPL: " << difference << " dB";
        }
    }
}

// The bimodal preset's right ear is compared by RMS level only: default frames within 1 dB, then
// the live low-delay frames within the stream's own live tolerance.
TEST(BinauralStream, AnAcousticEarsLevelIsTheWholeSoundSimulatorsWithinTheTolerance) {
    const Signal sound = babble(1.0, 13);
    const Ears ears = Ears::preset(EarsPreset::Bimodal);
    const auto offline = BinauralSimulator(SimParams(), EarsSetup::of(ears)).process(sound, 2);
    const LevelCalibration input = BinauralSimulator::inputCalibration(sound, sound, ears.presentationLevelDbSpl);
    for (const auto& [frames, tolerance] :
         {std::pair{HearingLossStream::Frames{}, 1.0},
          std::pair{BinauralStream::liveFrames(kRate), BinauralStream::kLiveAcousticToleranceDb}}) {
        BinauralStream stream(SimParams(), EarsSetup::of(ears), kRate, input, 2, frames);
        // The same sound goes to both ears; the right channel is measured from delay() samples in,
        // over the sound's length.
        const StereoOut got = runStream(stream, sound, sound, 700, stream.delay());
        EXPECT_NEAR(rmsDb(got.right.data() + stream.delay(), sound.length()),
                    rmsDb(offline.right.data(), offline.right.length()), tolerance)
            << "hop " << frames.hop;
        // Live listening's low-delay frames: the ears wait two hops, not a frame.
        if (frames.hop) {
            // Example: a hop of 128 samples gives a delay of 255.
            EXPECT_EQ(stream.delay(), 2 * frames.hop - 1);
        }
    }
}

// The unilateral preset at a live calibration of 65 dB: nothing depends on level and there is no
// delay, so the left output must equal LiveSimulator's sample for sample while the right stays
// exactly zero.
TEST(BinauralStream, WithNothingLevelDependentTheImplantIsTodaysLiveSimulation) {
    const Signal sound = babble(0.3, 17);
    SimParams params;
    params.synchronization.set(0.3);
    BinauralStream stream(params, EarsSetup::of(Ears::preset(EarsPreset::Unilateral)), kRate,
                          BinauralStream::liveCalibration(65.0), 5);
    EXPECT_FALSE(stream.levelDependent());
    EXPECT_EQ(stream.delay(), 0u);
    const StereoOut got = runStream(stream, sound, sound, 300);
    LiveSimulator today(params, kRate, 5);
    std::vector<double> expected(sound.data(), sound.data() + sound.length());
    // LiveSimulator gets the same buffer as input and output, in one call over the whole sound,
    // while the stream was fed 300-sample blocks.
    today.process(expected.data(), expected.data(), expected.size());
    for (std::size_t t = 0; t < expected.size(); ++t) {
        ASSERT_EQ(got.left[t], expected[t]) << t;
        ASSERT_EQ(got.right[t], 0.0) << t;
    }
}

}  // namespace
}  // namespace phonara
