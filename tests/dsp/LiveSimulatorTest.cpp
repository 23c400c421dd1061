// SPDX-License-Identifier: GPL-3.0-or-later
// The live simulation chain: block independence and parameter changes.

#include "dsp/LiveSimulator.h"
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

std::vector<double> run(LiveSimulator& sim, const Signal& x, std::size_t from, std::size_t to, std::size_t block) {
    std::vector<double> out(to - from);
    for (std::size_t done = from; done < to;) {
        const std::size_t n = std::min(block, to - done);
        sim.process(x.data() + done, out.data() + (done - from), n);
        done += n;
    }
    return out;
}

double largestStep(const std::vector<double>& y, std::size_t from, std::size_t to) {
    double step = 0.0;
    for (std::size_t t = std::max<std::size_t>(from, 1); t < to; ++t) step = std::max(step, std::fabs(y[t] - y[t - 1]));
    return step;
}

TEST(LiveSimulator, OutputDoesNotDependOnTheBlockPartition) {
    const Signal x = plain::speechLike(5000);
    const std::vector<std::function<void(SimParams&)>> sets = {
        [](SimParams&) {},
        [](SimParams& p) {
            p.eas.set(true);
            p.envelopeDetection.set(1);
        },
        [](SimParams& p) {
            p.n_chan_ci.set(50);
            p.n_inserted_ch.set(50);
            p.n_on.set(50);
        },
    };
    for (std::size_t i = 0; i < sets.size(); ++i) {
        SimParams p;
        sets[i](p);
        LiveSimulator whole(p, kFs);
        const std::vector<double> reference = run(whole, x, 0, x.length(), x.length());
        for (std::size_t block : {1, 7, 64, 256, 1000}) {
            LiveSimulator cut(p, kFs);
            EXPECT_EQ(run(cut, x, 0, x.length(), block), reference) << "set " << i << ", blocks of " << block;
        }
        double peak = 0.0;
        for (double v : reference) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.0);
        EXPECT_LE(peak, 0.9999);
    }
}

using Change = plain::ParamCase;

// Speech soft enough that the limiter never acts on the output.
Signal softSpeech(std::uint32_t length) {
    Signal x = plain::speechLike(length);
    for (std::uint32_t t = 0; t < length; ++t) x[t] *= 0.1;
    return x;
}

TEST(LiveSimulator, NewParametersTakeOverSmoothlyWithin70Ms) {
    const Signal x = softSpeech(16000);
    const std::size_t at = 6000;  // the change, 300 ms in
    const std::size_t settled = at + LiveSimulator::kWarmUp + LiveSimulator::kCrossfade;
    ASSERT_LE(settled - at, kFs / 10);  // within 100 ms
    for (const Change& c : {Change{"fewer channels",
                                   [](SimParams& p) {
                                       p.n_on.set(4);
                                       p.n_inserted_ch.set(4);
                                   }},
                            Change{"frequency shift", [](SimParams& p) { p.freq_shift.set(true); }},
                            Change{"other envelopes", [](SimParams& p) { p.envelopeDetection.set(1); }}}) {
        SCOPED_TRACE(c.name);
        // Noise carriers: the output of a chain then owes nothing to the
        // pulse energy it continues from the chain before (the level across
        // a change is tested below), so that it equals a fresh chain's.
        SimParams before;
        before.synchronization.set(0.0);
        SimParams after = before;
        c.set(after);

        LiveSimulator sim(before, kFs);
        std::vector<double> y = run(sim, x, 0, at, 100);
        sim.setParams(after);
        EXPECT_TRUE(sim.changing());
        const std::vector<double> rest = run(sim, x, at, x.length(), 100);
        y.insert(y.end(), rest.begin(), rest.end());
        EXPECT_FALSE(sim.changing());

        // Until the crossfade begins, the old parameters alone are heard.
        LiveSimulator unchanged(before, kFs);
        const std::vector<double> old = run(unchanged, x, 0, at + LiveSimulator::kWarmUp, 100);
        EXPECT_TRUE(std::equal(old.begin(), old.end(), y.begin()));
        // Once it is over, the output is that of the new parameters started
        // at the change (the speech here stays below the limiter's ceiling).
        LiveSimulator fresh(after, kFs);
        const std::vector<double> next = run(fresh, x, at, x.length(), 100);
        for (std::size_t t = settled; t < x.length(); ++t) ASSERT_EQ(y[t], next[t - at]) << t;
        // No click: no step during the crossfade larger than in the steady
        // output on either side of it.
        const double steady = std::max(largestStep(y, at - 2000, at + LiveSimulator::kWarmUp),
                                       largestStep(y, settled, settled + 2000));
        EXPECT_LE(largestStep(y, at + LiveSimulator::kWarmUp, settled), steady);
    }
}

TEST(LiveSimulator, ChangesDuringAChangeEndWithTheLastParameters) {
    const Signal x = softSpeech(12000);
    SimParams first;  // noise carriers, as above
    first.synchronization.set(0.0);
    SimParams second = first;
    second.envelopeDetection.set(1);
    SimParams third = first;
    third.freq_shift.set(true);
    LiveSimulator sim(first, kFs);
    run(sim, x, 0, 2000, 256);
    sim.setParams(second);
    run(sim, x, 2000, 3200, 256);  // crossfading
    sim.setParams(third);          // waits for the crossfade to end
    std::vector<double> y = run(sim, x, 3200, x.length(), 256);
    EXPECT_FALSE(sim.changing());
    // The third set starts where the second's crossfade ended (sample 3400).
    LiveSimulator fresh(third, kFs);
    const std::vector<double> next = run(fresh, x, 3400, x.length(), 256);
    const std::size_t settled = 3400 + LiveSimulator::kWarmUp + LiveSimulator::kCrossfade;
    for (std::size_t t = settled; t < x.length(); ++t) ASSERT_EQ(y[t - 3200], next[t - 3400]) << t;
}

// Root mean square, in dB, of y over [from, to).
double levelDb(const std::vector<double>& y, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t t = from; t < to; ++t) sum += y[t] * y[t];
    return 10.0 * std::log10(sum / static_cast<double>(to - from) + 1e-30);
}

// A change, even to the same parameters, keeps the level of a chain that has
// long been running with the new parameters: the new chain's estimates must
// not need more than its warm-up to settle. Where the new envelopes differ,
// their own pulse energy takes over within the estimates' time constant.
TEST(LiveSimulator, LevelAfterAChangeIsThatOfALongRunningChain) {
    const Signal x = plain::noisySpeech(3 * kFs, 7, 0.3, 0.02);  // fixed seed
    const std::size_t at = kFs;                                   // the change, 1 s in
    struct Case {
        Change change;
        double toleranceDb;
    };
    for (const Case& c : {Case{{"the same parameters", [](SimParams&) {}}, 0.2},
                          Case{{"frequency shift", [](SimParams& p) { p.freq_shift.set(true); }}, 0.2},
                          Case{{"fewer channels",
                                [](SimParams& p) {
                                    p.n_on.set(6);
                                    p.n_inserted_ch.set(8);
                                }},
                               1.5},
                          Case{{"other envelopes", [](SimParams& p) { p.envelopeDetection.set(1); }}, 1.5}}) {
        SCOPED_TRACE(c.change.name);
        SimParams after;
        c.change.set(after);
        LiveSimulator sim(SimParams(), kFs);
        std::vector<double> y = run(sim, x, 0, at, 256);
        sim.setParams(after);
        const std::vector<double> rest = run(sim, x, at, x.length(), 256);
        y.insert(y.end(), rest.begin(), rest.end());
        LiveSimulator reference(after, kFs);  // running since the start
        const std::vector<double> r = run(reference, x, 0, x.length(), 256);

        // Window by window (100 ms) from the end of the crossfade on.
        const std::size_t window = kFs / 10;
        for (std::size_t t = at + LiveSimulator::kWarmUp + LiveSimulator::kCrossfade; t + window <= x.length();
             t += window)
            EXPECT_NEAR(levelDb(y, t, t + window), levelDb(r, t, t + window), c.toleranceDb) << "at " << t;
    }
}

}  // namespace
}  // namespace phonara
