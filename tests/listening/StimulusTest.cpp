// SPDX-License-Identifier: GPL-3.0-or-later
// The trials' sounds: the triplet in noise at the SNR asked, repeatable from
// the seed, simulated or not; and the worker that makes them ahead.

#include "dsp/WorkingRate.h"
#include "listening/StimulusQueue.h"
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

double rmsDb(const std::vector<double>& x) {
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

TEST(StimulusQueue, MakesAheadOnItsThreadAndHandsBackWhatWasAsked) {
    std::atomic<int> made{0};
    const std::thread::id gui = std::this_thread::get_id();
    std::atomic<bool> offThread{true};
    StimulusQueue queue([&](const DigitTriplet& t, double snr, std::size_t index) {
        if (std::this_thread::get_id() == gui) offThread = false;
        ++made;
        if (snr > 50) throw std::runtime_error("trop fort");
        return Signal(std::vector<double>{double(t.digits[0]), snr, double(index)}, kWorkingRate);
    });
    queue.request(1, kTriplet, -2.0);
    queue.request(1, kTriplet, 2.0);
    queue.request(1, kTriplet, 2.0);  // asked twice, made once
    for (int i = 0; i < 200 && !(queue.ready(1, -2.0) && queue.ready(1, 2.0)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(queue.ready(1, -2.0) && queue.ready(1, 2.0));
    std::string error;
    const auto sound = queue.take(1, kTriplet, 2.0, error);
    ASSERT_TRUE(sound) << error;
    EXPECT_EQ(sound->samples()[1], 2.0);
    EXPECT_EQ(sound->samples()[2], 1.0);
    queue.dropBefore(2);
    EXPECT_FALSE(queue.ready(1, -2.0));
    // Not asked before: made on demand; a failure comes back as its message.
    EXPECT_TRUE(queue.take(5, kTriplet, 0.0, error));
    EXPECT_FALSE(queue.take(6, kTriplet, 60.0, error));
    EXPECT_EQ(error, "trop fort");
    EXPECT_EQ(made.load(), 4);
    EXPECT_TRUE(offThread);
}

TEST(StimulusQueue, ClosesWithWorkStillWaiting) {
    std::atomic<int> made{0};
    {
        StimulusQueue queue([&](const DigitTriplet&, double, std::size_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++made;
            return Signal(10, kWorkingRate);
        });
        for (std::size_t i = 0; i < 50; ++i) queue.request(i, kTriplet, 0.0);
    }  // joins without making the fifty
    EXPECT_LT(made.load(), 50);
}

}  // namespace
}  // namespace phonara
