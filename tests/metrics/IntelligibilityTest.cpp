// SPDX-License-Identifier: GPL-3.0-or-later
// STOI, extended STOI and NCM on a spoken sentence (espeak-ng, 16000 Hz) and
// its degradations: white noise at three SNRs and the simulator's own output
// with 12 and 4 channels (20000 Hz). The check values come from independent
// implementations of the same papers (pystoi for STOI and extended STOI,
// pysepm's port of Loizou's NCM), run on the same files; for the simulated
// sounds, run on copies resampled to 16000 Hz by sox.

#include "metrics/Intelligibility.h"
#include "metrics/MetricError.h"
#include "metrics/RationalResampler.h"
#include "tests/metrics/MetricFixtures.h"
#include "wav/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace phonara {
namespace {

const Signal& clean() {
    static const Signal sound = readFixture("clean16k.wav");
    return sound;
}

struct CheckCase {
    const char* file;
    double stoi, estoi, ncm;
    double tolerance;  // the same rate: only the resamplers to 10000 Hz differ
};

TEST(Intelligibility, MatchesIndependentImplementations) {
    const CheckCase cases[] = {
        {"noise+10.wav", 0.950682, 0.862794, 0.928048, 2e-4},
        {"noise0.wav", 0.820166, 0.592880, 0.727378, 2e-4},
        {"noise-10.wav", 0.581492, 0.259804, 0.352277, 2e-4},
        // Here sox's resampler to 16000 Hz differs from ours straight to 10000 Hz.
        {"vocoded12ch20k.wav", 0.702617, 0.405117, 0.541812, 3e-3},
        {"vocoded4ch20k.wav", 0.642198, 0.183027, 0.405577, 3e-3},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.file);
        const Signal processed = readFixture(c.file);
        const IntelligibilityScores all = intelligibility::all(clean(), processed);
        EXPECT_NEAR(all.stoi, c.stoi, c.tolerance);
        EXPECT_NEAR(all.estoi, c.estoi, c.tolerance);
        EXPECT_NEAR(all.ncm, c.ncm, c.tolerance);
        // Each metric alone gives what the three together give.
        EXPECT_EQ(intelligibility::stoi(clean(), processed), all.stoi);
        EXPECT_EQ(intelligibility::estoi(clean(), processed), all.estoi);
        EXPECT_EQ(intelligibility::ncm(clean(), processed), all.ncm);
    }
}

TEST(Intelligibility, CleanAgainstItselfScoresOne) {
    const IntelligibilityScores s = intelligibility::all(clean(), clean());
    EXPECT_NEAR(s.stoi, 1.0, 1e-9);
    EXPECT_NEAR(s.estoi, 1.0, 1e-9);
    EXPECT_NEAR(s.ncm, 1.0, 1e-9);
}

// Louder or softer processed sound, or the same sound at another rate, is the
// same sound: STOI normalises each segment, NCM correlates envelopes.
TEST(Intelligibility, IgnoresLevelAndRate) {
    const Signal noisy = readFixture("noise0.wav");
    const IntelligibilityScores reference = intelligibility::all(clean(), noisy);
    std::vector<double> scaled(noisy.samples().begin(), noisy.samples().end());
    for (double& v : scaled) v *= 0.01;
    const IntelligibilityScores soft = intelligibility::all(clean(), Signal(scaled, noisy.rate()));
    EXPECT_NEAR(soft.stoi, reference.stoi, 1e-9);
    EXPECT_NEAR(soft.estoi, reference.estoi, 1e-9);
    EXPECT_NEAR(soft.ncm, reference.ncm, 1e-9);

    for (std::uint32_t rate : {8000u, 22050u, 44100u, 48000u}) {
        SCOPED_TRACE(rate);
        const Signal resampled = RationalResampler(clean().rate(), rate).process(clean());
        const IntelligibilityScores s = intelligibility::all(clean(), resampled);
        // 8000 Hz loses the bands above 4 kHz: STOI's top band, NCM's upper six.
        EXPECT_GT(s.stoi, rate == 8000 ? 0.95 : 0.999);
        EXPECT_GT(s.estoi, rate == 8000 ? 0.9 : 0.999);
        EXPECT_GT(s.ncm, rate == 8000 ? 0.6 : 0.999);
    }
}

// Taal et al. (fig. 3 to 5) and Chen and Loizou: scores fall as the SNR falls
// and as a vocoder keeps fewer channels.
TEST(Intelligibility, DegradationsScoreInThePredictedOrder) {
    const char* fromBestToWorst[][2] = {
        {"noise+10.wav", "noise0.wav"},
        {"noise0.wav", "noise-10.wav"},
        {"vocoded12ch20k.wav", "vocoded4ch20k.wav"},
    };
    for (const auto& pair : fromBestToWorst) {
        SCOPED_TRACE(std::string(pair[0]) + " > " + pair[1]);
        const IntelligibilityScores better = intelligibility::all(clean(), readFixture(pair[0]));
        const IntelligibilityScores worse = intelligibility::all(clean(), readFixture(pair[1]));
        EXPECT_GT(better.stoi, worse.stoi);
        EXPECT_GT(better.estoi, worse.estoi);
        EXPECT_GT(better.ncm, worse.ncm);
    }
}

Signal tone(double seconds, std::uint32_t rate, double amplitude = 0.5) {
    std::vector<double> x(static_cast<std::size_t>(seconds * rate));
    for (std::size_t n = 0; n < x.size(); ++n)
        x[n] = amplitude * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(n) / rate) *
               (1.0 + std::sin(2.0 * std::numbers::pi * 4.0 * static_cast<double>(n) / rate));
    return Signal(x, rate);
}

TEST(Intelligibility, RefusesInputWithoutAMeaningfulScore) {
    const Signal speech = tone(2.0, 16000);
    std::vector<double> withNan(speech.samples().begin(), speech.samples().end());
    withNan[100] = std::nan("");
    struct ErrorCase {
        const char* what;
        Signal clean, processed;
        const char* message;
    };
    const ErrorCase cases[] = {
        {"silent reference", Signal(32000, 16000), speech, "la référence est silencieuse"},
        {"silent processed", speech, Signal(32000, 16000), "le son traité est silencieux"},
        {"longer processed", speech, tone(2.5, 16000), "référence 2000 ms, son traité 2500 ms"},
        {"other rate and length", speech, tone(1.0, 44100), "référence 2000 ms, son traité 1000 ms"},
        {"too short for a segment", tone(0.3, 16000), tone(0.3, 16000), "trop peu de parole"},
        {"rate out of range", Signal(std::vector<double>(200, 0.1), 100), speech, "100 Hz, hors de 1000"},
        {"not a number", Signal(withNan, 16000), speech, "échantillon non fini"},
        {"empty", Signal(), speech, "hors de 1000"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto metric : {&intelligibility::stoi, &intelligibility::estoi}) {
            try {
                metric(c.clean, c.processed);
                ADD_FAILURE() << "no error";
            } catch (const MetricError& e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
    }
    // NCM needs half a second; STOI 384 ms of speech, counted after the
    // silent frames are gone.
    EXPECT_THROW(intelligibility::ncm(tone(0.3, 16000), tone(0.3, 16000)), MetricError);
    EXPECT_NO_THROW(intelligibility::ncm(tone(0.6, 16000), tone(0.6, 16000)));
    std::vector<double> mostlySilent(32000, 0.0);
    for (std::size_t n = 0; n < 4000; ++n) mostlySilent[n] = tone(0.25, 16000)[n];
    EXPECT_THROW(intelligibility::stoi(Signal(mostlySilent, 16000), Signal(mostlySilent, 16000)), MetricError);
}

// A band-limited resampler keeps a tone's amplitude and timing: output
// sample m is the input at time m / rate, for up- and down-sampling.
TEST(RationalResampler, KeepsAToneInPlace) {
    const std::pair<std::uint32_t, std::uint32_t> rates[] = {
        {44100, 10000}, {16000, 10000}, {20000, 16000}, {8000, 16000}, {48000, 44100}, {10000, 10000}};
    for (const auto& [from, to] : rates) {
        SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
        const double hz = 1000.0;
        std::vector<double> x(from);  // one second
        for (std::size_t n = 0; n < x.size(); ++n) x[n] = std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / from);
        const std::vector<double> y = RationalResampler(from, to).process(x.data(), x.size());
        ASSERT_EQ(y.size(), to);
        double worst = 0.0;
        for (std::size_t m = to / 10; m < to - to / 10; ++m)
            worst = std::max(worst, std::abs(y[m] - std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(m) / to)));
        EXPECT_LT(worst, 2e-3);
    }
}

}  // namespace
}  // namespace phonara
