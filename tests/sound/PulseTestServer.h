// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real, paced sound server for the tests that need time to pass as it does
// on a sound card (latency, dropouts, stopping in the middle of a sound).
//
// Starts a private PulseAudio server with two null sinks: what the program
// plays goes to "out", and the program's default input is the monitor of
// "in", into which a test plays the "microphone" sound. The monitors of both
// sinks can be recorded. ALSA's default PCM is pointed at the server (through
// the pulse plugin) with ALSA_CONFIG_PATH, so one executable uses one server:
// create it once, before PortAudio first starts. The server is stopped by its
// process id when the object goes.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace phonara::test {

class PulseTestServer {
public:
    // The shared server of this executable; check ok() (and why()) first.
    static PulseTestServer& instance();
    ~PulseTestServer();
    PulseTestServer(const PulseTestServer&) = delete;
    PulseTestServer& operator=(const PulseTestServer&) = delete;

    bool ok() const { return pid_ > 0; }
    const std::string& why() const { return why_; }

    // Starts playing a WAV file into the "in" sink (the program's microphone)
    // in the background; returns the player's pid.
    pid_t playIntoMicrophone(const std::string& wav) const;
    // Starts recording the "out" sink's monitor (what the program played) as
    // 16-bit raw samples at `rate`, mono or interleaved stereo (`channels`);
    // returns the recorder's pid.
    pid_t recordOutput(const std::string& raw, std::uint32_t rate, int channels = 1) const;
    // Ends a helper started above and waits for it.
    static void finish(pid_t pid);
    static std::vector<std::int16_t> readRaw(const std::string& raw);

private:
    PulseTestServer();
    // Standard output goes to `output` when given, else to the helpers' log.
    pid_t spawn(const std::vector<std::string>& args, const std::string& output = {}) const;

    std::string folder_;
    pid_t pid_ = -1;
    std::string why_;
};

}  // namespace phonara::test
