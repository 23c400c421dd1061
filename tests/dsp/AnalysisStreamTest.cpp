// SPDX-License-Identifier: GPL-3.0-or-later
// The block-wise analysis against the whole-signal analysis: same doubles
// whatever the cut of the sound into blocks.

#include "dsp/AnalysisStage.h"
#include "dsp/AnalysisStream.h"
#include "dsp/ButterworthBandPass.h"
#include "dsp/ButterworthLowPass.h"
#include "tests/dsp/PlainReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace phonara {
namespace {

constexpr std::uint32_t kFs = 20000;

Signal testSound(std::uint32_t length) { return plain::noisySpeech(length, 12345, 0.8, 0.1); }

using Case = plain::ParamCase;

const std::vector<Case>& parameterCases() {
    static const std::vector<Case> cases = {
        {"defaults", [](SimParams&) {}},
        {"rectifier", [](SimParams& p) { p.envelopeDetection.set(1); }},
        {"hilbert n_on 4", [](SimParams& p) { p.n_on.set(4); }},
        {"rectifier eas n_on 3",
         [](SimParams& p) {
             p.envelopeDetection.set(1);
             p.eas.set(true);
             p.cutoff_freq.set(1000);
             p.n_on.set(3);
         }},
        {"one channel",
         [](SimParams& p) {
             p.n_inserted_ch.set(1);
             p.n_on.set(1);
         }},
        {"one channel rectifier",
         [](SimParams& p) {
             p.envelopeDetection.set(1);
             p.n_inserted_ch.set(1);
         }},
        {"50 channels n_on 8",
         [](SimParams& p) {
             p.n_chan_ci.set(50);
             p.n_inserted_ch.set(50);
             p.n_on.set(8);
             p.fMin.set(100);
         }},
        {"rate 700 (frames of 28.57 samples)", [](SimParams& p) { p.rate.set(700); }},
        {"rate 10000 (frames of 2 samples)",
         [](SimParams& p) {
             p.rate.set(10000);
             p.n_on.set(6);
         }},
        {"Rect-LP, low narrow bands (fMin 20, fMax 500)",
         [](SimParams& p) {
             p.envelopeDetection.set(1);
             p.fMin.set(20);
             p.fMax.set(500);
         }},
        {"shifted, Rect-LP, rate 2500",
         [](SimParams& p) {
             p.envelopeDetection.set(1);
             p.freq_shift.set(true);
             p.rate.set(2500);
             p.n_on.set(7);
         }},
    };
    return cases;
}

// Block sizes for one pass: a fixed size, or an irregular cycle with empty
// blocks and blocks longer than the stream's internal pieces.
std::vector<std::size_t> cutInto(std::size_t length, std::size_t size) {
    static const std::size_t irregular[] = {0, 3, 0, 129, 1, 9000, 8191, 2, 2048, 0, 17};
    std::vector<std::size_t> blocks;
    std::size_t done = 0;
    for (std::size_t i = 0; done < length; ++i) {
        const std::size_t want = size ? size : irregular[i % std::size(irregular)];
        const std::size_t n = std::min(want, length - done);
        blocks.push_back(n);
        done += n;
    }
    blocks.push_back(0);
    return blocks;
}

struct Streamed {
    std::vector<std::vector<double>> envelopes;
    StimulationPattern pattern;
};

Streamed runStream(AnalysisStream& stream, const Signal& x, const std::vector<std::size_t>& blocks) {
    const std::uint32_t m = stream.channelCount();
    Streamed out;
    out.envelopes.assign(m, std::vector<double>(x.length()));
    std::vector<double*> at(m);
    std::size_t done = 0;
    for (std::size_t n : blocks) {
        for (std::uint32_t k = 0; k < m; ++k) at[k] = out.envelopes[k].data() + done;
        stream.process(x.data() + done, n, at.data(), &out.pattern);
        done += n;
    }
    return out;
}

// The first sample where channel k of the stream and the bank differ below
// `limit`, or `limit` when none does (bitwise, so -0.0 differs from +0.0).
std::size_t firstDifference(const std::vector<double>& a, const Signal& b, std::size_t limit) {
    for (std::size_t t = 0; t < limit; ++t)
        if (std::memcmp(&a[t], &b.data()[t], sizeof(double)) != 0) return t;
    return limit;
}

// The end of the whole-signal analysis's last frame hold for N samples.
std::size_t lastFrameEnd(const SimParams& p, std::size_t length) {
    const double frames = std::floor(p.rate.get() / kFs * static_cast<double>(length) - 1.0);
    if (!(frames > 0.0)) return 0;
    const double span = static_cast<double>(kFs) / p.rate.get();
    return std::min<std::size_t>(length, static_cast<std::size_t>(std::floor((frames - 1) * span)));
}

TEST(AnalysisStream, EqualsTheWholeSignalAnalysisForEveryBlockSize) {
    const Signal x = testSound(10000);
    for (const Case& c : parameterCases()) {
        SimParams p;
        c.set(p);
        StimulationPattern wholePattern;
        const SignalBank whole = AnalysisStage(p, kFs).process(x, &wholePattern);
        const std::size_t known = x.length();
        const std::size_t unknownLimit = lastFrameEnd(p, known);
        ASSERT_GT(unknownLimit, known - 100) << c.name;
        for (std::size_t size : {1, 7, 64, 256, 1000, 0}) {
            const auto blocks = cutInto(known, size);
            AnalysisStream told(p, kFs, known);
            const Streamed a = runStream(told, x, blocks);
            AnalysisStream endless(p, kFs);
            const Streamed b = runStream(endless, x, blocks);
            ASSERT_EQ(a.envelopes.size(), whole.count());
            for (std::uint32_t k = 0; k < whole.count(); ++k) {
                EXPECT_EQ(firstDifference(a.envelopes[k], whole.channel(k), known), known)
                    << c.name << ", blocks of " << size << ", channel " << k << ", length told";
                EXPECT_EQ(firstDifference(b.envelopes[k], whole.channel(k), unknownLimit),
                          unknownLimit)
                    << c.name << ", blocks of " << size << ", channel " << k;
            }
            // The same frames and selections as the whole-signal analysis.
            EXPECT_EQ(a.pattern.channelCount, whole.count());
            EXPECT_EQ(a.pattern.workingRate, kFs);
            EXPECT_EQ(told.framesSelected(), a.pattern.frameCount());
            EXPECT_EQ(a.pattern.frameStart, wholePattern.frameStart) << c.name << size;
            EXPECT_EQ(a.pattern.frameFirst, wholePattern.frameFirst) << c.name << size;
            EXPECT_EQ(a.pattern.channel, wholePattern.channel) << c.name << size;
            EXPECT_EQ(a.pattern.value, wholePattern.value) << c.name << size;
        }
    }
}

TEST(AnalysisStream, EqualsTheWholeSignalAnalysisAtShortLengths) {
    // No frame, one frame, the first lengths with pulses in the synthesis,
    // and a piece edge.
    const Signal source = testSound(AnalysisStream::kPiece + 1);
    for (const Case& c : parameterCases()) {
        SimParams p;
        c.set(p);
        for (std::uint32_t length : {0u, 1u, 2u, 12u, 23u, 100u, 101u, 500u, 501u,
                                     static_cast<std::uint32_t>(AnalysisStream::kPiece),
                                     static_cast<std::uint32_t>(AnalysisStream::kPiece) + 1}) {
            const Signal x(std::vector<double>(source.data(), source.data() + length), kFs);
            const SignalBank whole = AnalysisStage(p, kFs).process(x);
            AnalysisStream stream(p, kFs, length);
            const Streamed s = runStream(stream, x, cutInto(length, 7));
            for (std::uint32_t k = 0; k < whole.count(); ++k)
                EXPECT_EQ(firstDifference(s.envelopes[k], whole.channel(k), length), length)
                    << c.name << ", length " << length << ", channel " << k;
        }
    }
}

TEST(AnalysisStream, PatternHoldsTheSelectedFrames) {
    // Three channels, n_on 2: every frame keeps at most two, largest first;
    // the frames start where the whole-signal frames do (floor of i x 11.11
    // samples, frames 0 and 1 both at sample 0) and stop at the last one.
    SimParams p;
    p.n_chan_ci.set(3);
    p.n_inserted_ch.set(3);
    p.n_on.set(2);
    AnalysisStream stream(p, kFs, 2000);
    const Signal x = testSound(2000);
    const Streamed s = runStream(stream, x, cutInto(2000, 333));
    const double frames = std::floor(1800.0 / kFs * 2000 - 1.0);
    ASSERT_EQ(s.pattern.frameCount(), static_cast<std::size_t>(frames));
    EXPECT_EQ(s.pattern.frameStart[0], 0u);
    EXPECT_EQ(s.pattern.frameStart[1], 0u);
    for (std::size_t f = 2; f < s.pattern.frameCount(); ++f)
        EXPECT_EQ(s.pattern.frameStart[f],
                  static_cast<std::uint64_t>(std::floor((f - 1) * (20000.0 / 1800.0))));
    for (std::size_t f = 0; f < s.pattern.frameCount(); ++f) {
        const auto first = s.pattern.frameFirst[f];
        const auto end = s.pattern.frameFirst[f + 1];
        ASSERT_LE(end - first, 2u);
        for (auto e = first + 1; e < end; ++e) EXPECT_LT(s.pattern.value[e], s.pattern.value[e - 1]);
    }
}

TEST(IirFilterState, BlocksGiveTheWholeSignalResult) {
    const Signal x = testSound(3000);
    std::vector<std::unique_ptr<IirFilter>> filters;
    for (int order = 1; order <= 4; ++order)
        filters.push_back(std::make_unique<ButterworthLowPass>(order, kFs, 750.0));
    for (int order = 1; order <= 3; ++order)
        filters.push_back(std::make_unique<ButterworthBandPass>(order, kFs, 500.0, 900.0));
    for (const auto& f : filters) {
        const Signal whole = f->process(x);
        for (std::size_t size : {1, 2, 5, 0}) {
            IirFilter::State state = f->makeState();
            std::vector<double> y(x.data(), x.data() + x.length());  // in place
            std::size_t done = 0;
            for (std::size_t n : cutInto(x.length(), size)) {
                f->processBlock(state, y.data() + done, y.data() + done, n);
                done += n;
            }
            EXPECT_EQ(firstDifference(y, whole, x.length()), x.length())
                << "order " << f->order() << " size " << f->size() << ", blocks of " << size;
        }
    }
}

}  // namespace
}  // namespace phonara
