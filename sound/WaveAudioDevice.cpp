// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/WaveAudioDevice.h"

#include "sound/PortAudioSession.h"
#include "sound/RecordingBuffer.h"
#include "wav/WavFile.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace phonara {

namespace {

// Recording buffer geometry, in seconds of sound at the recorded format.
constexpr double kBlockSeconds = 0.25;
constexpr double kInitialSeconds = 12.0;  // more than the window's 10-second recordings
constexpr double kAheadSeconds = 8.0;     // kept ready by the feeder
constexpr std::uint64_t kMaxSeconds = 3600;
constexpr std::uint64_t kMaxBytes = std::uint64_t{1} << 30;
constexpr auto kFeederPeriod = std::chrono::milliseconds(50);
constexpr std::uint32_t kPlaybackChunkFrames = 4096;

struct StreamCloser {
    void operator()(PaStream* stream) const { Pa_CloseStream(stream); }
};
using StreamHandle = std::unique_ptr<PaStream, StreamCloser>;

PaSampleFormat sampleFormat(std::uint16_t bits) { return bits == 8 ? paUInt8 : paInt16; }

std::string paText(PaError err) { return Pa_GetErrorText(err); }

// Opening a stream checks the format the way Pa_IsFormatSupported does, without
// configuring the device twice (and without the largest buffer the device
// allows, which a format check alone asks ALSA to allocate).
bool refusesFormat(PaError err) {
    return err == paInvalidChannelCount || err == paInvalidSampleRate || err == paSampleFormatNotSupported;
}

// Opens a stream on the default output for `channels` x `bits` at `rate` Hz:
// with a callback and low latency for playback that can be stopped, or
// blocking (no callback) with the device's high latency.
PaError openOutput(PaStream** raw, std::uint16_t channels, std::uint16_t bits, std::uint32_t rate,
                   PaStreamCallback* callback, void* user) {
    PaStreamParameters out{};
    out.device = Pa_GetDefaultOutputDevice();
    out.channelCount = channels;
    out.sampleFormat = sampleFormat(bits);
    const PaDeviceInfo* info = Pa_GetDeviceInfo(out.device);
    out.suggestedLatency = callback ? info->defaultLowOutputLatency : info->defaultHighOutputLatency;
    PortAudioSession::QuietStderr quiet;
    return Pa_OpenStream(raw, nullptr, &out, rate, paFramesPerBufferUnspecified, paClipOff, callback, user);
}

int recordCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* user) {
    // An input buffer of null means PortAudio had no data: keep the timing with silence.
    static_cast<RecordingBuffer*>(user)->write(input, frames);
    return paContinue;
}

}  // namespace

struct WaveAudioDevice::Impl {
    enum class Mode { Playback, Recording };

    explicit Impl(Mode m) : mode(m) {}
    ~Impl() {
        stopRecording();
        stopPlayback();
    }

    PaError stopPlayback() {
        if (!player) return paNoError;
        const PaError err = Pa_AbortStream(player.get());
        player.reset();
        return err;
    }

    // Background playback: copies the next frames of the file, then completes.
    static int playCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                            PaStreamCallbackFlags, void* user) {
        Impl& d = *static_cast<Impl*>(user);
        const std::size_t frameBytes = std::size_t{d.channels} * (d.bits / 8u);
        const std::uint64_t at = d.playPosition.load(std::memory_order_relaxed);
        const std::uint64_t n = std::min<std::uint64_t>(frames, d.frames - at);
        const auto* bytes = d.bits == 16 ? reinterpret_cast<const std::byte*>(d.samples16.data())
                                         : reinterpret_cast<const std::byte*>(d.samples8.data());
        std::memcpy(output, bytes + at * frameBytes, n * frameBytes);
        // Silence after the end (8-bit PCM is centred on 128).
        std::memset(static_cast<std::byte*>(output) + n * frameBytes, d.bits == 8 ? 0x80 : 0,
                    (frames - n) * frameBytes);
        d.playPosition.store(at + n, std::memory_order_relaxed);
        return at + n >= d.frames ? paComplete : paContinue;
    }

    // Ends a running recording: stops the callbacks, then the feeder.
    PaError stopRecording() {
        PaError err = paNoError;
        if (stream) {
            err = Pa_StopStream(stream.get());
            stream.reset();
        }
        if (feeder.joinable()) {
            {
                std::lock_guard<std::mutex> lock(feederMutex);
                feederStop = true;
            }
            feederWake.notify_one();
            feeder.join();
        }
        return err;
    }

    Mode mode;
    PortAudioSession session;

    // The format of the file to play, or of the recording.
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint32_t rate = 0;

    // Playback: the file's sample bytes, in host order.
    std::vector<std::int16_t> samples16;
    std::vector<std::uint8_t> samples8;
    std::uint32_t frames = 0;

    // Background playback.
    StreamHandle player;
    std::atomic<std::uint64_t> playPosition{0};

    // Recording.
    StreamHandle stream;
    std::unique_ptr<RecordingBuffer> buffer;
    std::thread feeder;
    std::mutex feederMutex;
    std::condition_variable feederWake;
    bool feederStop = false;
};

WaveAudioDevice::WaveAudioDevice() = default;
WaveAudioDevice::~WaveAudioDevice() = default;

bool WaveAudioDevice::succeed(std::string message) {
    lastResult_ = {kOk, std::move(message)};
    return true;
}

bool WaveAudioDevice::fail(Code code, std::string message) {
    lastResult_ = {code, std::move(message)};
    return false;
}

std::uint64_t WaveAudioDevice::recordedFrames() const {
    return impl_ && impl_->buffer ? impl_->buffer->frames() : 0;
}

bool WaveAudioDevice::open(const std::string& element) {
    if (impl_) return fail(kAlreadyOpen, "The device is already open");
    const Impl::Mode mode = element.empty() ? Impl::Mode::Recording : Impl::Mode::Playback;
    auto impl = std::make_unique<Impl>(mode);
    if (!impl->session.ok()) return fail(kNoDevice, "The audio system could not start: " + impl->session.error());

    if (mode == Impl::Mode::Recording) {
        if (Pa_GetDefaultInputDevice() == paNoDevice) return fail(kNoDevice, "No recording device");
        impl_ = std::move(impl);
        return succeed();
    }

    if (Pa_GetDefaultOutputDevice() == paNoDevice) return fail(kNoDevice, "No playback device");
    WavFile wav;
    if (!wav.openForReading(element))
        return fail(kBadFile, "Couldn't open " + element + ": " + wav.errorText());
    const std::uint16_t bits = wav.bitsPerSample();
    const std::uint16_t channels = wav.channels();
    if ((bits != 8 && bits != 16) || channels == 0 || wav.sampleRate() == 0)
        return fail(kBadFile, "Not an 8 or 16-bit PCM sound: " + element);
    const std::uint32_t frameBytes = channels * (bits / 8u);
    const std::uint32_t frames = wav.availableDataLength() / frameBytes;
    const std::size_t count = std::size_t{frames} * channels;
    bool read = true;
    if (bits == 16) {
        impl->samples16.resize(count);
        read = frames == 0 || wav.readBlock16(impl->samples16.data(), frames);
    } else {
        impl->samples8.resize(count);
        read = frames == 0 || wav.readBlock8(impl->samples8.data(), frames);
    }
    if (!read) return fail(kBadFile, "Couldn't read " + element + ": " + wav.errorText());
    impl->channels = channels;
    impl->bits = bits;
    impl->rate = wav.sampleRate();
    impl->frames = frames;
    impl_ = std::move(impl);
    return succeed();
}

bool WaveAudioDevice::play() {
    if (!impl_ || impl_->mode != Impl::Mode::Playback)
        return fail(kOutOfOrder, "No sound file is open for playback");
    Impl& d = *impl_;
    if (d.frames == 0) return succeed();

    PaStream* raw = nullptr;
    PaError err = openOutput(&raw, d.channels, d.bits, d.rate, nullptr, nullptr);
    if (refusesFormat(err)) return fail(kFormatRefused, "The playback device refuses the format: " + paText(err));
    if (err != paNoError) return fail(kDeviceError, "Couldn't open the playback stream: " + paText(err));
    StreamHandle stream(raw);
    err = Pa_StartStream(raw);
    if (err != paNoError) return fail(kDeviceError, "Couldn't start playback: " + paText(err));

    const std::size_t frameBytes = std::size_t{d.channels} * (d.bits / 8u);
    const auto* bytes = d.bits == 16 ? reinterpret_cast<const std::byte*>(d.samples16.data())
                                     : reinterpret_cast<const std::byte*>(d.samples8.data());
    for (std::uint32_t done = 0; done < d.frames;) {
        const std::uint32_t n = std::min(kPlaybackChunkFrames, d.frames - done);
        err = Pa_WriteStream(raw, bytes + std::size_t{done} * frameBytes, n);
        // An underflow is a click, not a reason to stop.
        if (err != paNoError && err != paOutputUnderflowed) {
            Pa_AbortStream(raw);
            return fail(kDeviceError, "Playback failed: " + paText(err));
        }
        done += n;
    }
    // Returns when the device has played what was written.
    err = Pa_StopStream(raw);
    if (err != paNoError) return fail(kDeviceError, "Playback did not finish: " + paText(err));
    return succeed();
}

bool WaveAudioDevice::startPlaying() {
    if (!impl_ || impl_->mode != Impl::Mode::Playback)
        return fail(kOutOfOrder, "No sound file is open for playback");
    Impl& d = *impl_;
    d.stopPlayback();
    d.playPosition = 0;
    if (d.frames == 0) return succeed();

    // The callback's stream has low latency, so that stop is heard at once.
    PaStream* raw = nullptr;
    PaError err = openOutput(&raw, d.channels, d.bits, d.rate, &Impl::playCallback, &d);
    if (refusesFormat(err)) return fail(kFormatRefused, "The playback device refuses the format: " + paText(err));
    if (err != paNoError) return fail(kDeviceError, "Couldn't open the playback stream: " + paText(err));
    StreamHandle stream(raw);
    err = Pa_StartStream(raw);
    if (err != paNoError) return fail(kDeviceError, "Couldn't start playback: " + paText(err));
    d.player = std::move(stream);
    return succeed();
}

bool WaveAudioDevice::stopPlaying() {
    if (!impl_ || !impl_->player) return fail(kOutOfOrder, "Not playing");
    const PaError err = impl_->stopPlayback();
    if (err != paNoError) return fail(kDeviceError, "Stopping the playback failed: " + paText(err));
    return succeed();
}

bool WaveAudioDevice::isPlaying() const {
    // Active until the callback has completed and the last buffer has been played.
    return impl_ && impl_->player && Pa_IsStreamActive(impl_->player.get()) == 1;
}

std::uint64_t WaveAudioDevice::playedFrames() const {
    return impl_ ? impl_->playPosition.load(std::memory_order_relaxed) : 0;
}

bool WaveAudioDevice::record(std::uint16_t channels, std::uint32_t sampleRate,
                             std::uint16_t bitsPerSample) {
    if (!impl_ || impl_->mode != Impl::Mode::Recording)
        return fail(kOutOfOrder, "The device is not open for recording");
    Impl& d = *impl_;
    if (d.stream) return fail(kOutOfOrder, "Already recording");
    if ((bitsPerSample != 8 && bitsPerSample != 16) || channels == 0 || sampleRate == 0)
        return fail(kFormatRefused, "Only 8 and 16-bit PCM recordings are supported");

    PaStreamParameters in{};
    in.device = Pa_GetDefaultInputDevice();
    in.channelCount = channels;
    in.sampleFormat = sampleFormat(bitsPerSample);
    in.suggestedLatency = Pa_GetDeviceInfo(in.device)->defaultHighInputLatency;

    const std::size_t frameBytes = std::size_t{channels} * (bitsPerSample / 8u);
    const auto blockFrames = std::max<std::uint32_t>(static_cast<std::uint32_t>(sampleRate * kBlockSeconds), 256);
    const std::uint64_t maxFrames = std::min<std::uint64_t>(kMaxSeconds * sampleRate, kMaxBytes / frameBytes);
    const auto blocksFor = [&](double seconds) {
        return static_cast<std::uint32_t>(seconds * sampleRate / blockFrames) + 1;
    };
    auto buffer = std::make_unique<RecordingBuffer>(frameBytes, blockFrames, maxFrames);

    PaStream* raw = nullptr;
    PaError err;
    {
        PortAudioSession::QuietStderr quiet;
        err = Pa_OpenStream(&raw, &in, nullptr, sampleRate, paFramesPerBufferUnspecified, paClipOff,
                            recordCallback, buffer.get());
    }
    if (refusesFormat(err)) return fail(kFormatRefused, "The recording device refuses the format: " + paText(err));
    if (err != paNoError) return fail(kDeviceError, "Couldn't open the recording stream: " + paText(err));
    StreamHandle stream(raw);
    // The first seconds are ready before the first callback; the feeder keeps ahead from then on.
    if (!buffer->reserveAhead(blocksFor(kInitialSeconds)))
        return fail(kDeviceError, "Not enough memory to record");

    d.feederStop = false;
    try {
        d.feeder = std::thread([&d, buf = buffer.get(), ahead = blocksFor(kAheadSeconds)] {
            std::unique_lock<std::mutex> lock(d.feederMutex);
            while (!d.feederStop) {
                d.feederWake.wait_for(lock, kFeederPeriod);
                lock.unlock();
                buf->reserveAhead(ahead);
                lock.lock();
            }
        });
    } catch (const std::system_error&) {
        return fail(kDeviceError, "Couldn't start the recording thread");
    }
    d.buffer = std::move(buffer);
    d.channels = channels;
    d.bits = bitsPerSample;
    d.rate = sampleRate;

    err = Pa_StartStream(raw);
    d.stream = std::move(stream);
    if (err != paNoError) {
        d.stopRecording();
        d.buffer.reset();
        return fail(kDeviceError, "Couldn't start recording: " + paText(err));
    }
    return succeed();
}

bool WaveAudioDevice::stop() {
    if (!impl_ || !impl_->stream) return fail(kOutOfOrder, "Not recording");
    const PaError err = impl_->stopRecording();
    if (err != paNoError) return fail(kDeviceError, "Stopping the recording failed: " + paText(err));
    if (const std::uint64_t lost = impl_->buffer->droppedFrames(); lost > 0)
        return succeed(std::to_string(lost) + " frames could not be kept (buffer full)");
    return succeed();
}

bool WaveAudioDevice::save(const std::string& path) {
    if (!impl_ || !impl_->buffer) return fail(kOutOfOrder, "Nothing has been recorded");
    const Impl& d = *impl_;
    WavFile wav;
    if (!wav.openForWriting(path)) return fail(kWriteFailed, "Couldn't write " + path + ": " + wav.errorText());
    wav.setPcmFormat(d.rate, static_cast<std::int16_t>(d.bits), static_cast<std::int16_t>(d.channels));
    const bool written = d.buffer->readBlocks([&](const std::byte* bytes, std::uint32_t frames) {
        // Blocks start at allocation boundaries and hold whole frames: aligned for 16-bit access.
        return d.bits == 16 ? wav.writeBlock16(reinterpret_cast<const std::int16_t*>(bytes), frames)
                            : wav.writeBlock8(reinterpret_cast<const std::uint8_t*>(bytes), frames);
    });
    const bool closed = wav.close();
    if (!written || !closed) return fail(kWriteFailed, "Couldn't write " + path + ": " + wav.errorText());
    return succeed();
}

bool WaveAudioDevice::close() {
    if (!impl_) return fail(kOutOfOrder, "The device is not open");
    impl_->stopPlayback();
    const PaError err = impl_->stopRecording();
    impl_.reset();
    if (err != paNoError) return fail(kDeviceError, "Stopping the recording failed: " + paText(err));
    return succeed();
}

}  // namespace phonara
