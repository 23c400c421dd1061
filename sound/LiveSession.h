// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Live listening on the sound card: one full-duplex PortAudio stream
// (microphone in, headphones out) at the device's own rate, a processing
// thread that converts the input to the working rate, hands it to a block
// processor, converts the result back and queues it for output.
//
// Threads: the audio callback only copies between two SampleRings (input
// ring, output ring), counts dropouts and posts a semaphore; it never
// allocates, locks or waits. Everything else (rate conversion with
// libsamplerate, the processor, levels, the kept input) runs on the session's
// processing thread. start/stop and the accessors are for one controlling
// thread (the GUI or the command line); stats() and keptInput() may be called
// while the session runs.
//
// Latency: the output ring is primed with silence so that the block arriving
// with one callback is ready before the next; the stated latency is the time
// sound waits in that ring (measured as it runs) plus the devices' own
// latencies (as PortAudio reports them), the converters' delays and the
// processor's (processorDelay, which setProcessorDelay changes while it
// runs). When the output runs dry the callback counts a dropout and plays
// silence until the ring is primed again; sound that piles
// up beyond the primed amount (after a stall) is skipped, oldest first, and
// counted too, so the latency does not grow. A dropout is counted once for
// the whole interruption, with the sound it cost in droppedSeconds.
//
// The played sound never exceeds 0.9999 in magnitude: the conversion back to
// the device rate overshoots what the processor limited, so it is limited
// again there (PeakLimiter, no delay), and outputPeak measures it after that.

#include "dsp/Signal.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace phonara {

class LiveSession {
public:
    // Processes `count` samples at the working rate: `in` read, `out` written
    // (count frames of Options::outputChannels samples each, interleaved:
    // left, right, left...). Called on the processing thread only, with any count.
    using Processor = std::function<void(const double* in, double* out, std::size_t count)>;

    struct Device {
        std::string name;  // as PortAudio's host API reports it
        int inputs = 0;    // channels
        int outputs = 0;
        double defaultRate = 0.0;  // Hz
        bool defaultInput = false;
        bool defaultOutput = false;
    };

    struct Options {
        std::string inputDevice;   // name; empty: the system's default
        std::string outputDevice;  // likewise
        // Samples at the working rate by which the processor delays its
        // output (its filters), added to the stated latency.
        std::uint32_t processorDelay = 0;
        // 1 (the same sound in both ears) or 2 (left and right, the ears of
        // a two-ear simulation).
        int outputChannels = 1;
        // What the microphone heard is kept for keptInput(), at most this long.
        double keepSeconds = 600.0;
        // When above 0: the first input sample louder than this and the first
        // such output sample are timed on the devices' clocks (onsetDelay).
        double onsetThreshold = 0.0;
    };

    struct Stats {
        double inputPeak = 0.0;   // largest magnitude since the last call, 0..1
        double outputPeak = 0.0;
        double latency = 0.0;     // seconds, from the microphone to the output
        // Interruptions (output run dry or skipped, input lost), each counted
        // once however long it lasts, and the sound they cost in all.
        std::uint64_t dropouts = 0;
        double droppedSeconds = 0.0;
        double seconds = 0.0;     // of sound processed so far
        double deviceRate = 0.0;  // Hz
        // Seconds from the first loud input sample at the microphone to the
        // first loud output sample at the output, as the devices time them;
        // negative until both have been seen (see onsetThreshold).
        double onsetDelay = -1.0;
    };

    LiveSession();
    ~LiveSession();  // stops a running session
    LiveSession(const LiveSession&) = delete;
    LiveSession& operator=(const LiveSession&) = delete;

    // The devices present now; empty when PortAudio cannot start.
    static std::vector<Device> devices();

    // Opens the devices and starts. False with error() (English, for logs)
    // and errorKind() when it could not: no device, a device of that name
    // missing, or the stream refused.
    bool start(Processor processor, const Options& options);
    // Stops and starts again with another processor and options (another
    // output channel count, say) as one listening with a short gap: what the
    // microphone heard, the sound processed and the dropouts carry over. On
    // failure the session is stopped, with error() and errorKind() as start
    // gives them, and keptInput() still gives what was heard before.
    bool restart(Processor processor, const Options& options);
    // The processor's delay, as Options::processorDelay, from now on in the
    // stated latency. Any thread, also the processing thread (a processor
    // whose delay changes when it switches to another chain).
    void setProcessorDelay(std::uint32_t samples) { processorDelay_.store(samples, std::memory_order_relaxed); }
    std::uint32_t processorDelay() const { return processorDelay_.load(std::memory_order_relaxed); }
    // Stops the stream and the processing thread; idempotent.
    void stop();
    bool running() const;

    enum class ErrorKind { None, NoAudio, NoDevice, UnknownDevice, StreamFailed };
    ErrorKind errorKind() const { return errorKind_; }
    const std::string& error() const { return error_; }

    Stats stats();
    // What the microphone heard, at the working rate, the last keepSeconds at
    // most (also after stop, until the next start).
    Signal keptInput() const;

private:
    struct Impl;
    bool open(Processor processor, const Options& options, bool carryOver);
    bool fail(ErrorKind kind, std::string message);

    std::unique_ptr<Impl> impl_;
    std::atomic<std::uint32_t> processorDelay_{0};
    ErrorKind errorKind_ = ErrorKind::None;
    std::string error_;
};

}  // namespace phonara
