#pragma once
// The desktop program's MessageSink: each message of the sound layer becomes a
// modal message box with the toolkit's default caption and an OK button,
// centred, without a parent window.

#include "sound/MessageSink.h"

namespace phonara {

class GuiMessageSink : public MessageSink {
public:
    void show(const std::string& message) override;

    // The one sink of the program. It holds no state and outlives every window
    // (and so every sound document, whose tree items die with the windows).
    static GuiMessageSink& instance();
};

}  // namespace phonara
