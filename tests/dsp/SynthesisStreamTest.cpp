// SPDX-License-Identifier: GPL-3.0-or-later
// The causal synthesis for live listening and its output limiter.

#include "dsp/AnalysisStage.h"
#include "dsp/PeakLimiter.h"
#include "dsp/SynthesisStream.h"
#include "tests/dsp/PlainReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace phonara {
namespace {

constexpr std::uint32_t kFs = 20000;

using plain::ParamCase;

const std::vector<ParamCase>& paramCases() {
    static const std::vector<ParamCase> cases = {
        {"defaults", [](SimParams&) {}},
        {"pulses only", [](SimParams& p) { p.synchronization.set(1.0); }},
        {"noise only", [](SimParams& p) { p.synchronization.set(0.0); }},
        {"eas and shift",
         [](SimParams& p) {
             p.eas.set(true);
             p.freq_shift.set(true);
             p.synchronization.set(0.5);
         }},
        {"one channel",
         [](SimParams& p) {
             p.n_on.set(1);
             p.n_inserted_ch.set(1);
         }},
        {"fifty channels, rectifier",
         [](SimParams& p) {
             p.n_chan_ci.set(50);
             p.n_inserted_ch.set(50);
             p.n_on.set(50);
             p.envelopeDetection.set(1);
         }},
    };
    return cases;
}

// Runs the stream over `bank`/`input` cut into blocks of the given sizes,
// repeated until the end.
std::vector<double> runStream(const SimParams& params, const SignalBank& bank, const Signal& input,
                              const std::vector<std::size_t>& sizes) {
    SynthesisStream stream(params, kFs, 3);
    const std::size_t length = input.length();
    std::vector<double> out(length);
    std::vector<const double*> channels(bank.count());
    for (std::size_t done = 0, k = 0; done < length; ++k) {
        const std::size_t n = std::min(sizes[k % sizes.size()], length - done);
        for (std::uint32_t i = 0; i < bank.count(); ++i) channels[i] = bank.channel(i).data() + done;
        stream.process(channels.data(), input.data() + done, n, out.data() + done);
        done += n;
    }
    return out;
}

double rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t t = from; t < to; ++t) sum += x[t] * x[t];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The whole sound in one block runs its channels on two threads; blocks
// under SynthesisStream::kParallelPiece on one: the same doubles either way.
TEST(SynthesisStream, OutputDoesNotDependOnTheBlockPartition) {
    const Signal input = plain::speechLike(6000);
    for (const ParamCase& c : paramCases()) {
        SCOPED_TRACE(c.name);
        SimParams params;
        c.set(params);
        const SignalBank bank = AnalysisStage(params, kFs).process(input);
        const std::vector<double> whole = runStream(params, bank, input, {input.length()});
        for (const std::vector<std::size_t>& sizes :
             std::vector<std::vector<std::size_t>>{{1}, {7}, {64}, {256}, {1000}, {3, 300, 1, 257}, {2000, 5}}) {
            SCOPED_TRACE(std::to_string(sizes.front()));
            const std::vector<double> cut = runStream(params, bank, input, sizes);
            ASSERT_EQ(cut, whole);  // bit for bit
        }
        EXPECT_GT(rms(whole, 1000, whole.size()), 0.0);
    }
}

TEST(SynthesisStream, SilenceGivesSilence) {
    for (const ParamCase& c : paramCases()) {
        SCOPED_TRACE(c.name);
        SimParams params;
        c.set(params);
        const Signal input(3000, kFs);
        const SignalBank bank = AnalysisStage(params, kFs).process(input);
        for (double v : runStream(params, bank, input, {64})) ASSERT_EQ(v, 0.0);
    }
}

TEST(SynthesisStream, FollowsTheInputLoudnessAtAFixedLevel) {
    // Half a second of speech, then the same speech 20 dB softer: a live
    // output must get softer by as much (no normalisation), and speech comes
    // out at about the level it went in.
    const Signal speech = plain::speechLike(10000);
    Signal input(20000, kFs);
    for (std::uint32_t t = 0; t < 10000; ++t) {
        input[t] = speech[t];
        input[t + 10000] = 0.1 * speech[t];
    }
    const SimParams params;
    const SignalBank bank = AnalysisStage(params, kFs).process(input);
    const std::vector<double> out = runStream(params, bank, input, {256});
    std::vector<double> in(input.data(), input.data() + input.length());
    const double loud = rms(out, 2000, 10000);
    const double soft = rms(out, 12000, 20000);
    EXPECT_NEAR(20.0 * std::log10(loud / soft), 20.0, 2.0);
    EXPECT_NEAR(20.0 * std::log10(loud / rms(in, 2000, 10000)), 0.0, 6.0);
}

TEST(PeakLimiter, KeepsWithinTheCeilingAndRecovers) {
    struct Case {
        double amplitude;
        bool touched;
    };
    for (const Case c : {Case{0.5, false}, Case{0.9999, false}, Case{3.0, true}, Case{1000.0, true}}) {
        SCOPED_TRACE(c.amplitude);
        PeakLimiter limiter(kFs);
        std::vector<double> x(16000);
        for (std::size_t t = 0; t < 2000; ++t) x[t] = c.amplitude * std::sin(0.05 * static_cast<double>(t));
        for (std::size_t t = 2000; t < x.size(); ++t) x[t] = 0.5 * std::sin(0.05 * static_cast<double>(t));
        const std::vector<double> before = x;
        limiter.process(x.data(), 1000);
        limiter.process(x.data() + 1000, x.size() - 1000);
        double largest = 0.0;
        for (double v : x) largest = std::max(largest, std::fabs(v));
        EXPECT_LE(largest, 0.9999 * (1.0 + 1e-12));
        EXPECT_EQ(x == before, !c.touched);
        // After five release time constants the quiet part passes almost unchanged.
        EXPECT_NEAR(x.back() / before.back(), 1.0, 0.01);
        if (c.touched) {
            EXPECT_LT(x[2000] / before[2000], 0.99);
        }
    }
}

}  // namespace
}  // namespace phonara
