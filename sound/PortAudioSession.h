// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One reference on the PortAudio library, held while a device is in use.
//
// PortAudio must be initialised before any other call and terminated as many
// times as it was initialised; the sessions count their references under one
// process-wide lock, so the first session initialises it (taking a fresh look
// at the devices present) and the last one terminates it. Sessions may be
// created and destroyed on any thread.
//
// The audio back ends print diagnostics on standard error while they probe
// devices (ALSA's unknown PCMs, JACK's missing server). Users of a desktop
// program must not see them, so PortAudio calls that probe devices run inside
// a QuietStderr scope.

#include <string>

namespace phonara {

class PortAudioSession {
public:
    PortAudioSession();
    ~PortAudioSession();
    PortAudioSession(const PortAudioSession&) = delete;
    PortAudioSession& operator=(const PortAudioSession&) = delete;

    // False when PortAudio could not be initialised; error() then says why.
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // Sends file descriptor 2 to /dev/null for its lifetime. Nested and
    // concurrent scopes are counted: the last one to end restores it.
    class QuietStderr {
    public:
        QuietStderr();
        ~QuietStderr();
        QuietStderr(const QuietStderr&) = delete;
        QuietStderr& operator=(const QuietStderr&) = delete;
    };

private:
    bool ok_ = false;
    std::string error_;
};

}  // namespace phonara
