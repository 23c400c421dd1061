// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ALSA configurations for the device tests. PortAudio's ALSA back end reads
// the configuration named by ALSA_CONFIG_PATH when it initialises, so the
// tests select one before the first device is opened, once per process.
//
// With file devices, playback goes through a "file" PCM into OUT.wav, exactly
// the frames played, and capture reads the raw 16-bit little-endian frames of
// IN.raw. Neither is paced in real time: tests count frames, not seconds, and
// compare only what IN.raw holds (past its end ALSA hands back stale data).
// What capture delivers is also copied to CAP.raw, whose size tells how far a
// recording has got.
// Temporary files of the documents go to a folder of their own (TMPDIR).

#include <cstdint>
#include <string>
#include <vector>

namespace phonara::test {

class AlsaTestConfig {
public:
    // Playback into OUT.wav, capture from IN.raw.
    static const AlsaTestConfig& withFileDevices();
    // A default PCM naming a sound card that does not exist: no device at all.
    static const AlsaTestConfig& withoutDevices();

    ~AlsaTestConfig();
    AlsaTestConfig(const AlsaTestConfig&) = delete;
    AlsaTestConfig& operator=(const AlsaTestConfig&) = delete;

    std::string outWav() const { return folder_ + "/OUT.wav"; }
    std::string inRaw() const { return folder_ + "/IN.raw"; }
    // The temporary folder of this process (TMPDIR).
    std::string tempFolder() const { return folder_ + "/tmp"; }

    // Replaces IN.raw by these samples; forgets what was captured.
    void setCapture(const std::vector<std::int16_t>& samples) const;
    // Waits until the running capture has delivered `frames` 16-bit mono
    // frames; false when that does not happen within half a minute.
    bool waitForCapture(std::uint64_t frames) const;

private:
    explicit AlsaTestConfig(bool fileDevices);
    std::string folder_;
};

}  // namespace phonara::test
