// SPDX-License-Identifier: GPL-3.0-or-later
// The hearing loss streamed: the whole-sound result, late by the frame, for
// any cut into blocks; the aid on each frame against the aid's filter; the
// low-delay frames of live listening.

#include "hearing/HearingLossStream.h"
#include "hearing/NalRPrescription.h"

#include "Tones.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace phonara {
namespace {

const LevelCalibration kCalibration(100.0);

std::vector<double> streamed(HearingLossStream& stream, const Signal& in, std::size_t block) {
    // The sound, then as many zeros as the delay to bring its end out.
    std::vector<double> x(in.data(), in.data() + in.length());
    x.resize(x.size() + stream.delay(), 0.0);
    std::vector<double> y(x.size());
    for (std::size_t at = 0; at < x.size(); at += block)
        stream.process(x.data() + at, y.data() + at, std::min(block, x.size() - at));
    return y;
}

TEST(HearingLossStream, IsTheWholeSoundResultLateByItsDelayWhateverTheBlocks) {
    const Audiogram sloping({10, 20, 35, 50, 60, 70, 80});
    Signal in = test::whiteNoise(0.6);
    for (std::uint32_t i = 8000; i < 8400; ++i) in[i] = 0.0;  // silent frames are skipped alike
    for (const Audiogram& audiogram : {Audiogram(), sloping}) {
        for (const std::size_t frame : {std::size_t{0}, std::size_t{256}}) {
            const HearingLossSimulator whole = frame ? HearingLossSimulator(audiogram, 20000, {}, frame)
                                                     : HearingLossSimulator(audiogram, 20000);
            const Signal expected = whole.process(in, kCalibration);
            for (const std::size_t block : {std::size_t{1}, std::size_t{37}, std::size_t{4096}}) {
                HearingLossStream stream(audiogram, 20000, kCalibration, false, {frame, 0});
                ASSERT_EQ(stream.delay(), whole.frameLength() - 1);
                const std::vector<double> y = streamed(stream, in, block);
                for (std::size_t t = 0; t < stream.delay(); ++t) ASSERT_EQ(y[t], 0.0);
                for (std::uint32_t t = 0; t < in.length(); ++t)
                    ASSERT_EQ(y[t + stream.delay()], expected[t]) << "frame " << frame << ", block " << block << ", " << t;
            }
        }
    }
}

TEST(HearingLossStream, TheAidOnEachFrameMatchesTheAidsFilter) {
    const Audiogram loss({30, 35, 45, 55, 65, 70, 75});
    const NalRPrescription aid(loss);
    const HearingLossSimulator whole(loss, 20000);
    for (const double frequency : {250.0, 500.0, 1000.0, 2000.0, 4000.0}) {
        const Signal in = test::tone(frequency, kCalibration.rmsAt(70), 0.5);
        const Signal reference = whole.process(aid.process(in), kCalibration);
        // The whole-sound frames within 1 dB. Frames half as long resolve the
        // auditory filters more coarsely, and the low-delay windows' short
        // output frames cut the long responses of recruitment's sharp gains
        // around a tone: both within 5 dB (measured: 0.9 dB louder to 4.4 dB
        // softer, and 0.1 to 3.9 dB softer).
        struct Case {
            HearingLossStream::Frames frames;
            double tolerance;
        };
        for (const Case& c : {Case{{0, 0}, 1.0}, Case{{256, 0}, 5.0}, Case{{512, 32}, 5.0}}) {
            HearingLossStream stream(loss, 20000, kCalibration, true, c.frames);
            const std::vector<double> y = streamed(stream, in, 512);
            const std::size_t edge = in.length() / 5, span = in.length() - 2 * edge;
            const double got = kCalibration.dbSpl(rootMeanSquare(y.data() + stream.delay() + edge, span));
            const double want = kCalibration.dbSpl(rootMeanSquare(reference.data() + edge, span));
            EXPECT_NEAR(got, want, c.tolerance)
                << frequency << " Hz, frames " << c.frames.length << "/" << c.frames.hop << ": " << got - want;
        }
    }
}

// Live listening's frames: the delay is two hops; with nothing to change the
// sound comes back whole (the windows reconstruct it), however it is cut.
TEST(HearingLossStream, TheLowDelayFramesGiveBackTheSoundTwoHopsLate) {
    const Signal in = test::whiteNoise(0.4);
    std::vector<double> first;
    for (const std::size_t block : {std::size_t{1}, std::size_t{37}, std::size_t{4096}}) {
        HearingLossStream stream(Audiogram(), 20000, kCalibration, false, {512, 32});
        ASSERT_EQ(stream.delay(), 63u);
        const std::vector<double> y = streamed(stream, in, block);
        for (std::size_t t = 0; t < stream.delay(); ++t) ASSERT_EQ(y[t], 0.0);
        for (std::uint32_t t = 0; t < in.length(); ++t) ASSERT_NEAR(y[t + stream.delay()], in[t], 1e-12) << t;
        if (first.empty()) first = y;
        EXPECT_EQ(y, first) << "block " << block;
    }
}

}  // namespace
}  // namespace phonara
