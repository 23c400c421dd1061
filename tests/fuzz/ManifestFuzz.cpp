// SPDX-License-Identifier: GPL-3.0-or-later
// Reads any bytes as a provenance manifest. Whatever the text, the reader
// ends, and every row it keeps writes out and reads back as the same row.

#include "batch/Manifest.h"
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
    static const std::string in = phonara::fuzz::scratchPath(".csv");
    static const std::string again = phonara::fuzz::scratchPath("-again.csv");
    phonara::fuzz::writeInput(in, data, size);

    std::vector<phonara::ManifestRow> rows;
    std::string error;
    if (!phonara::Manifest(in).read(rows, error)) {
        check(!error.empty());
        return 0;
    }
    std::string text = phonara::Manifest::csvLine(phonara::Manifest::columns());
    for (const phonara::ManifestRow& row : rows) text += phonara::Manifest::csvLine(phonara::Manifest::fields(row));
    phonara::fuzz::writeInput(again, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::vector<phonara::ManifestRow> reread;
    check(phonara::Manifest(again).read(reread, error));
    check(reread == rows);
    return 0;
}
