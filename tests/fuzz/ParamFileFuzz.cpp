// SPDX-License-Identifier: GPL-3.0-or-later
// Reads any bytes as a parameter file. Whatever the text, the set must keep
// every value within its bounds and its channel counts in order, and write
// out as thirteen CR LF lines.

#include "params/ParamFile.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using phonara::SimParams;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool within(const phonara::RealParam& p) { return p.get() >= 0 && p.get() <= p.max(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string in = phonara::fuzz::scratchPath(".par");
    static const std::string out = phonara::fuzz::scratchPath("-out.par");
    phonara::fuzz::writeInput(in, data, size);

    const auto read = phonara::readParamFile(in);
    check(read.has_value());
    const SimParams& p = *read;
    check(1 <= p.n_on.get() && p.n_on.get() <= p.n_inserted_ch.get() && p.n_inserted_ch.get() <= p.n_chan_ci.get() &&
          p.n_chan_ci.get() <= 50);
    check(p.envelopeDetection.get() <= 1);
    check(within(p.rate) && p.rate.get() >= 10);
    check(within(p.fMin) && p.fMin.get() >= 20);
    check(within(p.fMax) && p.fMax.get() >= 500);  // not always >= fMin: EAS can block the raise
    check(within(p.length_ci) && p.length_ci.get() >= 1);
    check(within(p.interact_decay) && p.interact_decay.get() >= 0.0001);
    check(within(p.synchronization));
    check(within(p.cutoff_freq) && p.cutoff_freq.get() >= 20);

    check(phonara::writeParamFile(p, out));
    std::ifstream written(out, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    std::size_t lines = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    check(lines == 13 && text.size() < 400 && text.compare(0, 7, "rate = ") == 0);
    const auto again = phonara::readParamFile(out);
    check(again.has_value());
    return 0;
}
