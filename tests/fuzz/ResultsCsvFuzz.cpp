// SPDX-License-Identifier: GPL-3.0-or-later
// Reads any bytes as a listening test's results file. Whatever is accepted
// must write out as a file that reads back to the same record, with no line
// over the reading limit.

#include "listening/ResultsCsv.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto record = phonara::parseResultsCsv(text, error);
    if (!record) {
        if (error.empty()) std::abort();
        return 0;
    }
    const std::string written = phonara::resultsCsvText(*record);
    for (std::size_t start = 0, end; start < written.size(); start = end + 1) {
        end = written.find('\n', start);
        if (end == std::string::npos || end - start > phonara::kMaxResultsLineLength) std::abort();
    }
    const auto again = phonara::parseResultsCsv(written, error);
    if (!again || !(*again == *record)) std::abort();
    return 0;
}
