// SPDX-License-Identifier: GPL-3.0-or-later
// Speech in noise at a set SNR (a sentence from espeak-ng, a pink noise from
// sox at another rate and shorter than the sentence) and speech-shaped noise.

#include "metrics/Fft.h"
#include "metrics/Intelligibility.h"
#include "metrics/MetricError.h"
#include "metrics/NoiseMixer.h"
#include "metrics/RationalResampler.h"
#include "metrics/SpeechShapedNoise.h"
#include "tests/metrics/MetricFixtures.h"
#include "wav/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace phonara {
namespace {

double rms(const std::vector<double>& x) {
    double sum = 0.0;
    for (double v : x) sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

std::vector<double> added(const Signal& mixture, const Signal& speech) {
    std::vector<double> noise(speech.length());
    for (std::size_t n = 0; n < noise.size(); ++n) noise[n] = mixture[n] - speech[n];
    return noise;
}

TEST(Mixing, MeasuredSnrIsTheAskedOne) {
    const Signal speech = readFixture("clean16k.wav");
    const Signal noise = readFixture("pink44k.wav");
    for (double snr : {-10.0, -5.0, 0.0, 3.5, 20.0}) {
        SCOPED_TRACE(snr);
        const NoisyMix mix = mixing::mixAtSnr(speech, noise, snr, 7);
        ASSERT_EQ(mix.mixture.length(), speech.length());
        EXPECT_EQ(mix.mixture.rate(), speech.rate());
        const std::vector<double> speechSamples(speech.samples().begin(), speech.samples().end());
        const double measured = 20.0 * std::log10(rms(speechSamples) / rms(added(mix.mixture, speech)));
        EXPECT_NEAR(measured, snr, 0.1);
        EXPECT_NEAR(measured, snr, 1e-9);  // exact but for rounding
    }
}

TEST(Mixing, TheSeedDrawsTheOffsetAndTheNoiseLoops) {
    const Signal speech = readFixture("clean16k.wav");
    const Signal noise = readFixture("pink44k.wav");
    const Signal resampled = RationalResampler(noise.rate(), speech.rate()).process(noise);
    ASSERT_LT(resampled.length(), speech.length());  // so the noise must loop

    std::set<std::uint64_t> offsets;
    for (std::uint64_t seed : {1u, 2u, 3u, 1000u, 2147483646u}) {
        SCOPED_TRACE(seed);
        const NoisyMix a = mixing::mixAtSnr(speech, noise, 0.0, seed);
        const NoisyMix b = mixing::mixAtSnr(speech, noise, 0.0, seed);
        EXPECT_EQ(a.offset, b.offset);
        EXPECT_EQ(a.mixture.samples(), b.mixture.samples());
        EXPECT_EQ(a.offset, mixing::noiseOffset(resampled.length(), seed));
        EXPECT_LT(a.offset, resampled.length());
        offsets.insert(a.offset);
        // The noise starts at the offset, wraps to its beginning and goes on.
        const std::vector<double> n = added(a.mixture, speech);
        for (std::size_t i : {std::size_t{0}, resampled.length() - a.offset - 1, resampled.length() - a.offset,
                              std::size_t{speech.length() - 1}})
            EXPECT_NEAR(n[i], a.noiseGain * resampled[(a.offset + i) % resampled.length()], 1e-12) << i;
    }
    EXPECT_EQ(offsets.size(), 5u);
}

TEST(Mixing, RefusesWhatCannotBeMixed) {
    const Signal speech = readFixture("clean16k.wav");
    const Signal noise = readFixture("pink44k.wav");
    EXPECT_THROW(mixing::mixAtSnr(Signal(16000, 16000), noise, 0.0, 1), MetricError);
    EXPECT_THROW(mixing::mixAtSnr(speech, Signal(44100, 44100), 0.0, 1), MetricError);
    EXPECT_THROW(mixing::mixAtSnr(speech, Signal(), 0.0, 1), MetricError);
    EXPECT_THROW(mixing::mixAtSnr(speech, noise, std::nan(""), 1), MetricError);
    EXPECT_THROW(mixing::mixAtSnr(speech, noise, 500.0, 1), MetricError);
}

// Levels of one-third octave bands from 250 Hz to 6.3 kHz, in dB, from the
// mean squared DFT of 1024-sample Hann frames.
std::vector<double> bandLevels(const Signal& x) {
    const std::size_t frame = 1024;
    Fft fft(frame, Fft::Kind::RealForward);
    std::vector<double> power(frame / 2 + 1, 0.0);
    for (std::size_t start = 0; start + frame <= x.length(); start += frame / 2) {
        for (std::size_t n = 0; n < frame; ++n)
            fft.real()[n] = x[start + n] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / frame));
        fft.execute();
        for (std::size_t k = 0; k < power.size(); ++k) power[k] += std::norm(fft.bins()[k]);
    }
    std::vector<double> levels;
    for (double centre = 250.0; centre <= 6300.0; centre *= std::pow(2.0, 1.0 / 3.0)) {
        double sum = 0.0;
        for (std::size_t k = 1; k < power.size(); ++k) {
            const double hz = static_cast<double>(k) * x.rate() / frame;
            if (hz >= centre * std::pow(2.0, -1.0 / 6.0) && hz < centre * std::pow(2.0, 1.0 / 6.0)) sum += power[k];
        }
        levels.push_back(10.0 * std::log10(sum + 1e-30));
    }
    return levels;
}

TEST(SpeechShapedNoise, HasTheSourcesSpectrumAndLevel) {
    const Signal speech = readFixture("clean16k.wav");
    const Signal noise = mixing::speechShapedNoise(speech, 3 * speech.length(), 42);
    ASSERT_EQ(noise.length(), 3 * speech.length());
    EXPECT_EQ(noise.rate(), speech.rate());
    const std::vector<double> s(speech.samples().begin(), speech.samples().end());
    const std::vector<double> n(noise.samples().begin(), noise.samples().end());
    EXPECT_NEAR(rms(n), rms(s), 1e-9);
    // Per-band levels follow the speech's; the speech's are per unit of time,
    // so compare after removing the overall offset (the noise has no pauses).
    const std::vector<double> ls = bandLevels(speech);
    const std::vector<double> ln = bandLevels(noise);
    double offset = 0.0;
    for (std::size_t b = 0; b < ls.size(); ++b) offset += (ln[b] - ls[b]) / static_cast<double>(ls.size());
    for (std::size_t b = 0; b < ls.size(); ++b) EXPECT_NEAR(ln[b] - ls[b], offset, 2.0) << "band " << b;

    EXPECT_EQ(mixing::speechShapedNoise(speech, 5000, 42).samples(),
              mixing::speechShapedNoise(speech, 5000, 42).samples());
    EXPECT_NE(mixing::speechShapedNoise(speech, 5000, 42).samples(),
              mixing::speechShapedNoise(speech, 5000, 43).samples());
    EXPECT_THROW(mixing::speechShapedNoise(Signal(100, 16000), 5000, 1), MetricError);
    EXPECT_THROW(mixing::speechShapedNoise(Signal(16000, 16000), 5000, 1), MetricError);

    // Mixed with it, the sentence loses intelligibility as the SNR falls.
    const double at5 = intelligibility::stoi(speech, mixing::mixAtSnr(speech, noise, 5.0, 1).mixture);
    const double atMinus5 = intelligibility::stoi(speech, mixing::mixAtSnr(speech, noise, -5.0, 1).mixture);
    EXPECT_GT(at5, atMinus5);
}

}  // namespace
}  // namespace phonara
