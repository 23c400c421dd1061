// SPDX-License-Identifier: GPL-3.0-or-later
// The trials' sounds: the triplet or the sentence in noise at the SNR asked,
// repeatable from the seed, simulated or not, in one channel or through two
// ears; and the worker that makes them ahead.

#include "binaural/BinauralSimulator.h"
#include "dsp/WorkingRate.h"
#include "listening/SentenceStimulus.h"
#include "listening/StimulusQueue.h"
#include "listening/TrialSimulation.h"
#include "listening/TripletStimulus.h"
#include "metrics/MetricError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace phonara {
namespace {

// Ten "digits": tone bursts of different pitch, length and level.
std::array<Signal, 10> toneDigits() {
    std::array<Signal, 10> digits;
    for (std::size_t d = 0; d < 10; ++d) {
        Signal s(static_cast<std::uint32_t>(3000 + 400 * d), kWorkingRate);
        for (std::size_t i = 0; i < s.length(); ++i)
            s[i] = (0.2 + 0.07 * d) * std::sin(2 * M_PI * (300.0 + 150.0 * d) * i / kWorkingRate);
        digits[d] = std::move(s);
    }
    return digits;
}

template <typename Samples>
double rmsDb(const Samples& x) {
    double sum = 0.0;
    for (const double v : x) sum += v * v;
    return 10.0 * std::log10(sum / x.size());
}

const DigitTriplet kTriplet = *DigitTriplet::parse("358");

TEST(TripletStimulus, MixesAtTheSnrAskedWithinATenthOfADecibel) {
    const TripletStimulus stimulus(toneDigits(), 42);
    const Signal speech = stimulus.speech(kTriplet);
    // The digits with their two gaps.
    EXPECT_EQ(speech.length(), 3000u + 1200 + 3000 + 2000 + 3000 + 3200 + 2 * 3000);
    for (const double snr : {-20.0, -8.5, 0.0, 6.0, 25.0}) {
        for (const std::size_t trial : {0u, 7u}) {
            const Signal mix = stimulus.mixed(kTriplet, snr, trial);
            ASSERT_EQ(mix.length(), speech.length());
            std::vector<double> noise(mix.length());
            for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = mix[i] - speech[i];
            const std::vector<double> clean(speech.samples().begin(), speech.samples().end());
            EXPECT_NEAR(rmsDb(clean) - rmsDb(noise), snr, 0.1) << "SNR " << snr << ", trial " << trial;
        }
    }
}

TEST(TripletStimulus, TheSameSeedGivesTheSameSoundsSimulatedOrNot) {
    const TripletStimulus a(toneDigits(), 7), b(toneDigits(), 7), other(toneDigits(), 8);
    const SimParams params;
    for (const SimParams* p : {static_cast<const SimParams*>(nullptr), &params}) {
        const Signal first = a.make(kTriplet, -4.0, 3, p, nullptr);
        EXPECT_EQ(first.samples(), b.make(kTriplet, -4.0, 3, p, nullptr).samples());
        EXPECT_NE(first.samples(), other.make(kTriplet, -4.0, 3, p, nullptr).samples());
        // Another trial reads the noise elsewhere.
        EXPECT_NE(first.samples(), a.make(kTriplet, -4.0, 4, p, nullptr).samples());
        double peak = 0.0;
        for (const double x : first.samples()) peak = std::max(peak, std::abs(x));
        EXPECT_GT(peak, 0.5);
        EXPECT_LE(peak, 1.0);
    }
    // Unprocessed: the mix scaled to the common peak.
    const Signal plain = a.make(kTriplet, -4.0, 3, nullptr, nullptr);
    double peak = 0.0;
    for (const double x : plain.samples()) peak = std::max(peak, std::abs(x));
    EXPECT_NEAR(peak, TripletStimulus::kPeak, 1e-12);
}

TEST(TripletStimulus, RefusesASilentDigit) {
    std::array<Signal, 10> digits = toneDigits();
    digits[4] = Signal(2000, kWorkingRate);
    try {
        TripletStimulus stimulus(digits, 1);
        FAIL() << "a silent digit was taken";
    } catch (const MetricError& e) {
        EXPECT_NE(std::string(e.what()).find("chiffre 4"), std::string::npos) << e.what();
    }
}

TEST(SentenceStimulus, MixesEachSentenceAtTheSnrAskedRepeatably) {
    // Three "sentences" of different length and level.
    std::vector<Signal> sentences;
    for (std::size_t k = 0; k < 3; ++k) {
        Signal s(static_cast<std::uint32_t>(8000 + 3000 * k), kWorkingRate);
        for (std::size_t i = 0; i < s.length(); ++i)
            s[i] = (0.1 + 0.2 * k) * std::sin(2 * M_PI * (250.0 + 200.0 * k) * i / kWorkingRate);
        sentences.push_back(std::move(s));
    }
    const SentenceStimulus a(sentences, 11), b(sentences, 11);
    // One common level, so no sentence stands out.
    EXPECT_NEAR(rmsDb(a.speech(0).samples()), rmsDb(a.speech(2).samples()), 1e-9);
    for (const double snr : {-6.0, 3.0}) {
        const Signal mix = a.mixed(2, snr, 4);
        ASSERT_EQ(mix.length(), a.speech(2).length());
        std::vector<double> noise(mix.length());
        for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = mix[i] - a.speech(2)[i];
        EXPECT_NEAR(rmsDb(a.speech(2).samples()) - rmsDb(noise), snr, 0.1);
        EXPECT_EQ(mix.samples(), b.mixed(2, snr, 4).samples());
        EXPECT_NE(mix.samples(), a.mixed(2, snr, 5).samples());
    }
    sentences[1] = Signal(5000, kWorkingRate);
    try {
        SentenceStimulus silent(sentences, 1);
        FAIL() << "a silent sentence was taken";
    } catch (const MetricError& e) {
        EXPECT_NE(std::string(e.what()).find("phrase 2"), std::string::npos) << e.what();
    }
}

// Through two ears, the trial's channels are BinauralSimulator's own for the
// same mixture and the trial's seed (two implants; one implant at real
// levels); ears that amount to today's single implant, like no ears at all,
// give the one-channel engine's sound.
TEST(TrialSimulation, ThroughTwoEarsGivesTheBinauralSimulatorsChannels) {
    const TripletStimulus stimulus(toneDigits(), 9);
    const Signal mix = stimulus.mixed(kTriplet, 0.0, 2);
    const SimParams params;
    Ears realLevels = Ears::preset(EarsPreset::Unilateral);
    realLevels.left.loudnessGrowth = true;
    for (const Ears& chosen : {Ears::preset(EarsPreset::Bilateral), realLevels}) {
        const EarsSetup ears = EarsSetup::of(chosen);
        const TrialSimulation simulation(params, std::nullopt, ears, 9);
        const TrialSound sound = simulation.render(mix, 2);
        ASSERT_TRUE(sound.stereo());
        const BinauralSimulator::Stereo expected =
            BinauralSimulator(params, ears).process(mix, simulation.noiseSeed(2));
        EXPECT_EQ(sound.left.samples(), expected.left.samples());
        EXPECT_EQ(sound.right->samples(), expected.right.samples());
        EXPECT_GT(rmsDb(sound.left.samples()), -60.0);
    }
    const Signal oneChannel = stimulus.make(kTriplet, 0.0, 2, &params, nullptr);
    for (const std::optional<EarsSetup>& ears :
         {std::optional<EarsSetup>{}, std::optional<EarsSetup>{EarsSetup::of(Ears::preset(EarsPreset::Unilateral))}}) {
        const TrialSound mono = TrialSimulation(params, std::nullopt, ears, 9).render(mix, 2);
        EXPECT_FALSE(mono.stereo());
        EXPECT_EQ(mono.left.samples(), oneChannel.samples());
    }
}

TEST(StimulusQueue, MakesAheadOnItsThreadAndHandsBackWhatWasAsked) {
    std::atomic<int> made{0};
    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<bool> offThread{true};
    StimulusQueue queue([&](double snr, std::size_t index) {
        if (std::this_thread::get_id() == gui) offThread = false;
        ++made;
        if (snr > 50) throw std::runtime_error("trop fort");
        return TrialSound{Signal(std::vector<double>{3.0, snr, double(index)}, kWorkingRate), std::nullopt};
    });
    queue.request(1, -2.0);
    queue.request(1, 2.0);
    queue.request(1, 2.0);  // asked twice, made once
    for (int i = 0; i < 200 && !(queue.ready(1, -2.0) && queue.ready(1, 2.0)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(queue.ready(1, -2.0) && queue.ready(1, 2.0));
    std::string error;
    const auto sound = queue.take(1, 2.0, error);
    ASSERT_TRUE(sound) << error;
    EXPECT_EQ(sound->left.samples()[1], 2.0);
    EXPECT_EQ(sound->left.samples()[2], 1.0);
    queue.dropBefore(2);
    EXPECT_FALSE(queue.ready(1, -2.0));
    // Not asked before: made on demand; a failure comes back as its message.
    EXPECT_TRUE(queue.take(5, 0.0, error));
    EXPECT_FALSE(queue.take(6, 60.0, error));
    EXPECT_EQ(error, "trop fort");
    EXPECT_EQ(made.load(), 4);
    EXPECT_TRUE(offThread);
}

TEST(StimulusQueue, ClosesWithWorkStillWaiting) {
    std::atomic<int> made{0};
    {
        StimulusQueue queue([&](double, std::size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++made;
            return TrialSound{Signal(10, kWorkingRate), std::nullopt};
        });
        for (std::size_t i = 0; i < 50; ++i) queue.request(i, 0.0);
    }  // joins without making the fifty
    EXPECT_LT(made.load(), 50);
}

}  // namespace
}  // namespace phonara
