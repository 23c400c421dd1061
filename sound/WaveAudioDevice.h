// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's whole connection to the sound card, on PortAudio: plays a WAV
// file to its end, records PCM until stopped and saves the recording as a WAV
// file.
//
// Sequences used by the documents: open(file), play, close; and open(""),
// record(1, 20000, 16), ... stop, save(file), close. Every operation returns
// true on success; on failure (no device, a refused format, an operation out
// of order) it returns false, leaves a code and a message in lastResult and
// never reaches another device.
//
// Playback and recording use the system's default output and input devices.
// PortAudio is initialised by open and terminated by close (reference counted
// across devices and threads), so each use sees the devices present at that
// moment. A recording runs on PortAudio's callback thread into blocks
// allocated ahead by a feeder thread of this device; it holds at most one
// hour (and at most 1 GiB); frames beyond are dropped and reported by stop.
// One device object is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

namespace phonara {

class WaveAudioDevice {
public:
    // lastResult().code values.
    enum Code : std::uint32_t {
        kOk = 0,
        kOutOfOrder = 1,     // not open, not open that way, already recording...
        kAlreadyOpen = 2,    // open while open: close first
        kNoDevice = 3,       // PortAudio failed to start, or no default device
        kBadFile = 4,        // the file to play cannot be read as 8/16-bit PCM WAV
        kFormatRefused = 5,  // the device (or this wrapper) refuses the format
        kDeviceError = 6,    // PortAudio failed while opening or running a stream
        kWriteFailed = 7,    // save could not write the WAV file
    };

    struct Result {
        std::uint32_t code = kOk;
        std::string message;  // ours, in English, for logs and tests; empty on success
    };

    WaveAudioDevice();
    // Stops a recording still running and releases the device.
    ~WaveAudioDevice();
    WaveAudioDevice(const WaveAudioDevice&) = delete;
    WaveAudioDevice& operator=(const WaveAudioDevice&) = delete;

    // A WAV file to play (8 or 16-bit PCM, any rate and channel count; read
    // whole at once), or "" for a new, empty recording.
    bool open(const std::string& element);
    // Plays the opened file from its start; returns when it has been played.
    bool play();
    // Starts playing the opened file from its start and returns at once; the
    // sound plays on PortAudio's callback thread until its end or stopPlaying.
    bool startPlaying();
    // Ends a playback started by startPlaying at once (nothing more is heard);
    // false when none was started.
    bool stopPlaying();
    // True from startPlaying until the sound has been played or stopped.
    bool isPlaying() const;
    // Frames handed to the device since startPlaying.
    std::uint64_t playedFrames() const;
    // Starts recording at this format (8 or 16 bits) and returns at once.
    // Refused formats record nothing. Recording again overwrites from the start.
    bool record(std::uint16_t channels, std::uint32_t sampleRate, std::uint16_t bitsPerSample);
    bool stop();
    // Writes the recording so far as a PCM WAV file in the recorded format.
    bool save(const std::string& path);
    bool close();

    // Frames recorded since the last record (0 when nothing was recorded).
    std::uint64_t recordedFrames() const;

    const Result& lastResult() const { return lastResult_; }

private:
    struct Impl;
    bool succeed(std::string message = {});
    bool fail(Code code, std::string message);

    std::unique_ptr<Impl> impl_;
    Result lastResult_;
};

}  // namespace phonara
