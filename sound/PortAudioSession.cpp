// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/PortAudioSession.h"

#include <portaudio.h>

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace phonara {

namespace {

std::mutex& sessionMutex() {
    static std::mutex m;
    return m;
}
int sessionCount = 0;  // guarded by sessionMutex()

std::mutex& quietMutex() {
    static std::mutex m;
    return m;
}
int quietCount = 0;    // guarded by quietMutex()
int savedStderr = -1;  // guarded by quietMutex()

}  // namespace

PortAudioSession::QuietStderr::QuietStderr() {
    std::lock_guard<std::mutex> lock(quietMutex());
    if (quietCount++ > 0) return;
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    savedStderr = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (savedStderr >= 0) ::dup2(null, 2);
    ::close(null);
}

PortAudioSession::QuietStderr::~QuietStderr() {
    std::lock_guard<std::mutex> lock(quietMutex());
    if (--quietCount > 0) return;
    if (savedStderr >= 0) {
        std::fflush(stderr);
        ::dup2(savedStderr, 2);
        ::close(savedStderr);
        savedStderr = -1;
    }
}

PortAudioSession::PortAudioSession() {
    std::lock_guard<std::mutex> lock(sessionMutex());
    if (sessionCount == 0) {
        QuietStderr quiet;
        const PaError err = Pa_Initialize();
        if (err != paNoError) {
            error_ = Pa_GetErrorText(err);
            return;
        }
    }
    ++sessionCount;
    ok_ = true;
}

PortAudioSession::~PortAudioSession() {
    if (!ok_) return;
    std::lock_guard<std::mutex> lock(sessionMutex());
    if (--sessionCount == 0) {
        QuietStderr quiet;
        Pa_Terminate();
    }
}

}  // namespace phonara
