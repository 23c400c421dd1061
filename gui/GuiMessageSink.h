// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop program's MessageSink: each message of the sound layer becomes a
// modal message box with the toolkit's default caption and an OK button,
// centred, without a parent window. While a caller gathers them (an open that
// says everything in one box of its own), they are kept instead of shown.

#include "sound/MessageSink.h"

#include <string>
#include <vector>

namespace phonara {

class GuiMessageSink : public MessageSink {
public:
    void show(const std::string& message) override;

    // From now on the messages are kept, not shown, until takeGathered
    // hands them over and shows them again. GUI thread only.
    void gather();
    std::vector<std::string> takeGathered();

    // The one sink of the program. It outlives every window (and so every
    // sound document, whose tree items die with the windows).
    static GuiMessageSink& instance();

private:
    bool gathering_ = false;
    std::vector<std::string> gathered_;
};

}  // namespace phonara
