// SPDX-License-Identifier: GPL-3.0-or-later
// Reads any bytes as the end of a parameter file longer than one read of the
// reader (64 KiB): blank lines first, so that the input's lines, line ends
// and CR LF pairs fall across the boundary between two reads wherever its
// first byte says. The set read must be the one the input alone gives.

#include "params/ParamFile.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

std::vector<double> valuesOf(const phonara::SimParams& p) {
    return {p.rate.get(),           p.fMin.get(),         p.fMax.get(),
            p.length_ci.get(),      double(p.n_chan_ci.get()), double(p.n_inserted_ch.get()),
            double(p.n_on.get()),   p.interact_decay.get(), double(p.envelopeDetection.get()),
            p.synchronization.get(), double(p.eas.get()),  p.cutoff_freq.get(),
            double(p.freq_shift.get())};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::string alone = phonara::fuzz::scratchPath("-alone.par");
    static const std::string padded = phonara::fuzz::scratchPath("-padded.par");
    const std::uint8_t shift = data[0];
    ++data;
    --size;
    phonara::fuzz::writeInput(alone, data, size);
    // Blank lines change nothing; the input then starts `shift` bytes before
    // the second read.
    std::string text(std::size_t{1} << 16, '\n');
    text.resize(text.size() - shift);
    text.append(reinterpret_cast<const char*>(data), size);
    phonara::fuzz::writeInput(padded, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());

    const auto short_ = phonara::readParamFile(alone);
    const auto long_ = phonara::readParamFile(padded);
    check(short_.has_value() && long_.has_value());
    // A byte-order mark is one only at the start of a file.
    const bool bom = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
    if (!bom) check(valuesOf(*short_) == valuesOf(*long_));
    return 0;
}
