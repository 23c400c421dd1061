// SPDX-License-Identifier: GPL-3.0-or-later
// Reads any bytes as a --files-from list. Whatever the text, every entry is
// a non-empty line without line feeds or NUL bytes (one CR before the line
// feed is dropped, a path may hold others), and the shards of the
// list hold every entry exactly once, in order.

#include "cli/InputList.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string in = phonara::fuzz::scratchPath(".txt");
    phonara::fuzz::writeInput(in, data, size);

    std::vector<std::string> inputs;
    std::string error;
    if (!phonara::readInputList(in, inputs, error)) {
        check(!error.empty());
        return 0;
    }
    for (const std::string& input : inputs) {
        check(!input.empty() && input.size() <= phonara::kMaxInputListLine);
        check(input.find_first_of(std::string("\n\0", 2)) == std::string::npos);
    }
    const unsigned count = size == 0 ? 1 : 1 + data[0] % 7;
    std::vector<std::string> merged(inputs.size());
    for (unsigned index = 1; index <= count; ++index) {
        const std::vector<std::string> shard = phonara::takeShard(inputs, index, count);
        for (std::size_t k = 0; k < shard.size(); ++k) {
            const std::size_t at = index - 1 + k * count;
            check(at < inputs.size() && merged[at].empty());
            merged[at] = shard[k];
        }
    }
    check(merged == inputs);
    return 0;
}
