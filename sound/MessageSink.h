// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the sound layer reports messages for the user. The desktop program
// shows each in a message box; the command-line simulator prints it on
// standard error; tests record them.

#include <string>

namespace phonara {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // One message, UTF-8, shown to the user as it stands.
    virtual void show(const std::string& message) = 0;
};

}  // namespace phonara
