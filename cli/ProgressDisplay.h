// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Progress of a batch on standard error: a bar redrawn in place on a terminal,
// one plain line per finished file otherwise. Failure messages always appear.
// Not thread-safe: the batch simulator serialises its calls.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace phonara {

class ProgressDisplay {
public:
    // `terminal`: draw the bar; `quiet`: only failure messages.
    ProgressDisplay(std::FILE* out, std::size_t total, bool terminal, bool quiet);

    void started(const std::string& input);
    void finished(const std::string& input, const std::string& output, bool ok,
                  const std::vector<std::string>& messages);
    // Ends the bar's line.
    void close();

private:
    void drawBar(const std::string& current);
    void clearBar();

    std::FILE* out_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool terminal_;
    bool quiet_;
    bool barShown_ = false;
};

}  // namespace phonara
