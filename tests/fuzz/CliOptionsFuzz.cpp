// SPDX-License-Identifier: GPL-3.0-or-later
// Parses any bytes as phonara-sim's command line (arguments separated by NUL
// bytes). Whatever the arguments, a refusal comes with a message, and what is
// accepted keeps the options' own rules.

#include "cli/CliOptions.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\0', start), text.size());
        args.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string error;
    const auto options = phonara::CliOptions::parse(args, error);
    if (!options) {
        check(!error.empty());
        return 0;
    }
    check(options->seed >= 1 && options->seed <= 2147483646);
    check(options->jobs <= 1024);
    check(options->shardIndex >= 1 && options->shardIndex <= options->shardCount && options->shardCount <= 1000000);
    check(options->noise == "frozen" || options->noise == "fresh");
    check(!options->resume || (options->manifest && !options->manifest->empty()));
    check(!options->live || (options->inputs.empty() && !options->filesFrom));
    check(!options->duration || (*options->duration > 0 && *options->duration <= 1e7));
    check(options->inputs.size() <= args.size());
    check(!options->inputs.empty() || options->filesFrom || options->help || options->version ||
          options->printParams || options->live || options->listDevices);
    return 0;
}
