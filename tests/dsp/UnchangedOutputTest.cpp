// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's output for a table of parameter sets, pinned by a digest of
// every output double: a change to the engine that moves any sample by one
// bit, for any of these sets, shows here. The digests were taken from the
// engine before channel layouts could be given explicitly.

#include "dsp/BlockProcessor.h"
#include "dsp/CisProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/WorkingRate.h"
#include "tests/dsp/PlainReference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace phonara {
namespace {

// FNV-1a over the bytes of every sample.
std::uint64_t digest(const Signal& x) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t t = 0; t < x.length(); ++t) {
        const double v = x[t];
        unsigned char bytes[sizeof v];
        std::memcpy(bytes, &v, sizeof v);
        for (const unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
    }
    return h;
}

struct PinnedCase {
    plain::ParamCase params;
    std::uint64_t expected;
};

TEST(UnchangedOutput, EveryParameterSetGivesItsPinnedDoubles) {
    const std::vector<PinnedCase> cases = {
        {{"defaults", [](SimParams&) {}}, 0xeb7e42c1baf143b2ull},
        {{"freq_shift", [](SimParams& p) { p.freq_shift.set(true); }}, 0x3da61a58bf44ac8aull},
        {{"freq_shift, 8 of 16 inserted, short array",
          [](SimParams& p) {
              p.n_chan_ci.set(16);
              p.n_inserted_ch.set(8);
              p.length_ci.set(20);
              p.freq_shift.set(true);
          }},
         0xd5b97e0ac6f85dd8ull},
        {{"eas, noise carrier, rectifier",
          [](SimParams& p) {
              p.eas.set(true);
              p.cutoff_freq.set(800);
              p.synchronization.set(0.3);
              p.envelopeDetection.set(1);
          }},
         0x99f1320b937695fcull},
        {{"one channel", [](SimParams& p) { p.n_inserted_ch.set(1); p.n_on.set(1); }}, 0x68ab15ed9415a988ull},
        {{"22 channels, n_on 8, slow rate",
          [](SimParams& p) {
              p.n_chan_ci.set(22);
              p.n_inserted_ch.set(22);
              p.n_on.set(8);
              p.rate.set(900);
              p.interact_decay.set(0.5);
          }},
         0x2b3454917436e429ull},
    };
    const Signal input = plain::speechLike(16000);
    for (const PinnedCase& c : cases) {
        SimParams p;
        c.params.set(p);
        NoiseGenerator g1, g2;
        const Signal whole = CisProcessor(p, kWorkingRate).process(input, g1);
        const Signal blocks = *BlockProcessor(p, kWorkingRate).process(input, g2);
        EXPECT_EQ(digest(whole), c.expected) << c.params.name;
        EXPECT_EQ(digest(blocks), c.expected) << c.params.name;
    }
}

}  // namespace
}  // namespace phonara
