#pragma once
// The program's whole connection to the sound card, on PortAudio: plays a WAV
// file to its end, records mono/stereo PCM until stopped and saves the
// recording as a WAV file.
//
// Sequences used by the documents: open(file), play, close; and open(""),
// record(1, 20000, 16), ... stop, save(file), close. Every operation returns
// true on success; on failure (no device, a refused format, an operation out
// of order) it returns false, leaves a code and a message in lastResult and
// never reaches another device.

#include <cstdint>
#include <memory>
#include <string>

namespace phonara {

class WaveAudioDevice {
public:
    struct Result {
        std::uint32_t code = 0;  // 0: success
        std::string message;     // ours, in English, for logs and tests
    };

    WaveAudioDevice();
    ~WaveAudioDevice();
    WaveAudioDevice(const WaveAudioDevice&) = delete;
    WaveAudioDevice& operator=(const WaveAudioDevice&) = delete;

    // A WAV file to play, or "" for a new, empty recording.
    bool open(const std::string& element);
    // Plays the opened file from its start; returns when it has been played.
    bool play();
    // Starts recording at this format and returns at once.
    bool record(std::uint16_t channels, std::uint32_t sampleRate, std::uint16_t bitsPerSample);
    bool stop();
    // Writes the recording so far as a WAV file.
    bool save(const std::string& path);
    bool close();

    const Result& lastResult() const { return lastResult_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Result lastResult_;
};

}  // namespace phonara
