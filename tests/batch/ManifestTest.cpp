// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/Manifest.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace phonara {
namespace {

namespace fs = std::filesystem;

// The reader alone, on texts a full disk, an editor or a foreign program leave.
TEST(ManifestReader, KeepsEveryWholeRowAndOnlyThose) {
    const fs::path path = fs::temp_directory_path() / ("phonara-manifest-" + std::to_string(::getpid()) + ".csv");
    ManifestRow row;
    row.input = "in,\"put\"\nwith a line feed.wav";
    row.status = "done";
    row.message = "a | b";
    const std::string header = Manifest::csvLine(Manifest::columns());
    const std::string good = Manifest::csvLine(Manifest::fields(row));
    const std::string cutQuoted = good.substr(0, 10);  // inside the quoted input
    const std::string cutPlain = good.substr(0, good.size() - 5);
    struct Case {
        std::string text;
        std::size_t rows;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {header, 0},
        {header + good + good, 2},
        {header + cutQuoted + "\n" + good, 1},
        {header + cutPlain + "\n" + good + cutQuoted, 1},
        {header + good.substr(0, good.size() - 1), 0},  // the last row's line feed never written
        {header + "\n\n" + good + "a,b\n", 1},
        {header + "\"q\n" + [] {
             std::string lines;
             for (int i = 0; i < 2000; ++i) lines += "q\n";
             return lines;
         }() + good, 1},  // a quote never closed
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << cases[i].text;
        std::vector<ManifestRow> read;
        std::string error;
        ASSERT_TRUE(Manifest(path.string()).read(read, error)) << i << ": " << error;
        ASSERT_EQ(read.size(), cases[i].rows) << i;
        for (const ManifestRow& r : read) EXPECT_EQ(r, row) << i;
    }
    fs::remove(path);
}

}  // namespace
}  // namespace phonara
