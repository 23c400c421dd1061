// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ProgressDisplay.h"

#include "i18n/Translate.h"

namespace phonara {

namespace {
constexpr int kBarWidth = 30;
}

ProgressDisplay::ProgressDisplay(std::FILE* out, std::size_t total, bool terminal, bool quiet)
    : out_(out), total_(total), terminal_(terminal && !quiet), quiet_(quiet) {}

void ProgressDisplay::started(const std::string& input) {
    if (terminal_) drawBar(input);
}

void ProgressDisplay::finished(const std::string& input, const std::string& output, bool ok,
                               const std::vector<std::string>& messages) {
    ++done_;
    clearBar();
    for (const std::string& message : messages) std::fprintf(out_, "phonara-sim: %s\n", message.c_str());
    if (!ok && messages.empty()) std::fprintf(out_, translate("phonara-sim: %s : échec\n"), input.c_str());
    if (!terminal_ && !quiet_ && ok)
        std::fprintf(out_, "[%zu/%zu] %s -> %s\n", done_, total_, input.c_str(), output.c_str());
    if (terminal_) drawBar(done_ < total_ ? "" : translate("terminé"));
    std::fflush(out_);
}

void ProgressDisplay::close() {
    if (barShown_) std::fputc('\n', out_);
    barShown_ = false;
    std::fflush(out_);
}

void ProgressDisplay::drawBar(const std::string& current) {
    const int filled = total_ == 0 ? kBarWidth : static_cast<int>(done_ * kBarWidth / total_);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    std::fprintf(out_, "\r\033[K[%s] %zu/%zu %s", bar.c_str(), done_, total_, current.c_str());
    std::fflush(out_);
    barShown_ = true;
}

void ProgressDisplay::clearBar() {
    if (barShown_) std::fputs("\r\033[K", out_);
    barShown_ = false;
}

}  // namespace phonara
