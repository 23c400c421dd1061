// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/LiveSession.h"

#include "dsp/PeakLimiter.h"
#include "dsp/WorkingRate.h"
#include "sound/PortAudioSession.h"
#include "sound/SampleRing.h"

#include <portaudio.h>
#include <samplerate.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

namespace phonara {

namespace {

// Callback period, in seconds of sound: short enough for the latency goal,
// long enough for a shared processor to keep up.
constexpr double kPeriodSeconds = 0.004;
// Silence queued for output ahead of the first block: one period for the block
// that arrives with the callback, plus this margin for the processing thread.
constexpr double kMarginSeconds = 0.004;
// Output that may pile up when a sound server asks for sound in bursts,
// before the oldest is skipped.
constexpr double kSlackSeconds = 0.03;
// Capacity of both rings, in seconds at the device rate.
constexpr double kRingSeconds = 0.5;
// Samples handled by the processing thread per step, at the device rate.
constexpr std::size_t kStep = 1024;
// libsamplerate's medium converter: passband to 90 % of the working rate's
// Nyquist frequency (past fMax's 8500 Hz default) with a delay of a few
// milliseconds; soxr's converters hold back about 12 ms each way.
constexpr int kConverter = SRC_SINC_MEDIUM_QUALITY;

struct StreamCloser {
    void operator()(PaStream* stream) const { Pa_CloseStream(stream); }
};
using StreamHandle = std::unique_ptr<PaStream, StreamCloser>;

struct ConverterDeleter {
    void operator()(SRC_STATE* state) const { src_delete(state); }
};
using Converter = std::unique_ptr<SRC_STATE, ConverterDeleter>;

Converter makeConverter(int channels = 1) {
    int err = 0;
    Converter c(src_new(kConverter, channels, &err));
    return c;
}

// What a converter of this ratio holds back, in seconds at its output: the
// samples still owed after a stretch of input has gone through.
double converterDelay(double ratio, double outRate) {
    Converter c = makeConverter();
    if (!c) return 0.0;
    std::vector<float> in(4096, 0.0f), out(static_cast<std::size_t>(4096 * ratio) + 64);
    long produced = 0;
    for (int k = 0; k < 8; ++k) {
        SRC_DATA data{};
        data.data_in = in.data();
        data.data_out = out.data();
        data.input_frames = static_cast<long>(in.size());
        data.output_frames = static_cast<long>(out.size());
        data.src_ratio = ratio;
        if (src_process(c.get(), &data) != 0) return 0.0;
        produced += data.output_frames_gen;
    }
    return std::max(0.0, (8 * 4096.0 * ratio - static_cast<double>(produced)) / outRate);
}

const PaDeviceInfo* findDevice(const std::string& name, bool input, PaDeviceIndex& index) {
    if (name.empty()) {
        index = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
        return index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
    }
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (info && name == info->name && (input ? info->maxInputChannels : info->maxOutputChannels) > 0) {
            index = i;
            return info;
        }
    }
    index = paNoDevice;
    return nullptr;
}

void peakInto(std::atomic<double>& peak, double value) {
    double seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

}  // namespace

struct LiveSession::Impl {
    Impl(double deviceRate, std::size_t ringSamples, int outputChannels)
        : rate(deviceRate),
          channels(static_cast<std::size_t>(outputChannels)),
          inRing(ringSamples),
          outRing(ringSamples * static_cast<std::size_t>(outputChannels)),
          outputLimiter(static_cast<std::uint32_t>(std::lround(deviceRate))) {
        sem_init(&wake, 0, 0);
    }
    ~Impl() {
        shutDown();
        sem_destroy(&wake);
    }

    void shutDown() {
        for (StreamHandle* st : {&inStream, &outStream}) {
            if (*st) {
                Pa_StopStream(st->get());
                st->reset();
            }
        }
        if (worker.joinable()) {
            stopping.store(true);
            sem_post(&wake);
            worker.join();
        }
    }

    // The microphone's side: only copies into the input ring.
    static int inputCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                             PaStreamCallbackFlags flags, void* user) {
        Impl& d = *static_cast<Impl*>(user);
        bool dropped = (flags & paInputOverflow) != 0;
        if (input) {
            if (d.onsetThreshold > 0.0 && time && d.onsetIn.load(std::memory_order_relaxed) < 0.0)
                d.onsetIn.store(d.firstLoud(static_cast<const float*>(input), frames, time->inputBufferAdcTime),
                                std::memory_order_relaxed);
            dropped |= d.inRing.write(static_cast<const float*>(input), frames) < frames;
        } else {
            // No input this time: keep the timing with silence.
            static const float kSilence[256] = {};
            for (unsigned long done = 0; done < frames;) {
                const unsigned long n = std::min<unsigned long>(256, frames - done);
                dropped |= d.inRing.write(kSilence, n) < n;
                done += n;
            }
        }
        d.inputGap.note(dropped, frames, d.dropouts, d.droppedFrames);
        sem_post(&d.wake);
        return paContinue;
    }

    // The headphones' side: only copies out of the output ring.
    static int outputCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* time,
                              PaStreamCallbackFlags flags, void* user) {
        Impl& d = *static_cast<Impl*>(user);
        auto* out = static_cast<float*>(output);
        bool dropped = (flags & paOutputUnderflow) != 0;
        // The ring holds interleaved samples, always whole frames of
        // `channels` each: everything below counts samples.
        const std::size_t samples = frames * d.channels;
        std::size_t queued = d.outRing.available();
        // How long sound waits in the ring, averaged over about 50 callbacks.
        const double waited = d.queuedAverage.load(std::memory_order_relaxed);
        d.queuedAverage.store(waited + 0.02 * (static_cast<double>(queued) - waited), std::memory_order_relaxed);
        // Sound that piled up (the input started with a backlog, the sound
        // server asked in bursts, or two devices' clocks differ) is skipped,
        // oldest first, back to the primed amount, so the latency stays what
        // it was.
        std::size_t lost = 0;  // samples of sound the listener does not hear
        if (queued > d.prime + 2 * samples + d.slack) {
            lost += queued - d.prime - samples;
            d.outRing.skip(queued - d.prime - samples);
            queued = d.prime + samples;
            dropped = true;
        }
        // After running dry the ring fills up to the primed amount again
        // before it plays, so that one late block does not make every
        // following callback short of sound as well.
        if (d.dry && queued >= d.prime) d.dry = false;
        std::size_t got = 0;
        if (!d.dry) {
            got = d.outRing.read(out, samples);
            if (got < samples) {
                d.dry = true;
                dropped |= d.started.load(std::memory_order_relaxed);
            }
        } else if (d.started.load(std::memory_order_relaxed)) {
            dropped = true;  // still waiting for the ring to fill again: the same gap
        }
        std::fill(out + got, out + samples, 0.0f);
        if (dropped) lost += samples - got;
        d.outputGap.note(dropped, lost / d.channels, d.dropouts, d.droppedFrames);
        if (time && d.onsetIn.load(std::memory_order_relaxed) >= 0.0 &&
            d.onsetDelay.load(std::memory_order_relaxed) < 0.0) {
            const double at = d.firstLoud(out, frames, time->outputBufferDacTime, d.channels);
            if (at >= 0.0) d.onsetDelay.store(at - d.onsetIn.load(std::memory_order_relaxed), std::memory_order_relaxed);
        }
        return paContinue;
    }

    // The device time of the first sample louder than onsetThreshold, or -1.
    double firstLoud(const float* x, unsigned long frames, double bufferTime, std::size_t stride = 1) const {
        for (unsigned long i = 0; i < frames * stride; ++i)
            if (std::fabs(x[i]) > onsetThreshold) return bufferTime + static_cast<double>(i / stride) / rate;
        return -1.0;
    }

    void work() {
        // The processing thread is part of the audio path: real-time priority
        // where the system grants it (PortAudio asks the same for its
        // callbacks), else it runs as it is.
        sched_param priority{};
        priority.sched_priority = std::max(1, sched_get_priority_min(SCHED_FIFO) + 10);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);

        std::vector<float> in(kStep);
        const double down = kWorkingRate / rate;
        const double up = rate / kWorkingRate;
        std::vector<float> mid(static_cast<std::size_t>(kStep * down) + 64);
        std::vector<double> x(mid.size()), y(mid.size() * channels);
        std::vector<float> back(mid.size() * channels);
        const std::size_t outFrames = static_cast<std::size_t>(mid.size() * up) + 64;
        std::vector<float> out(outFrames * channels);
        std::vector<double> played(outFrames), playedRight(outFrames);
        bool overflowing = false;
        while (!stopping.load()) {
            timespec until{};
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_nsec += 50'000'000;
            if (until.tv_nsec >= 1'000'000'000) {
                until.tv_nsec -= 1'000'000'000;
                ++until.tv_sec;
            }
            while (sem_timedwait(&wake, &until) != 0 && errno == EINTR) {
            }
            while (!stopping.load()) {
                const std::size_t n = inRing.read(in.data(), in.size());
                if (n == 0) break;
                double inPeakHere = 0.0;
                for (std::size_t i = 0; i < n; ++i) inPeakHere = std::max(inPeakHere, double(std::fabs(in[i])));
                peakInto(inPeak, inPeakHere);

                SRC_DATA d1{};
                d1.data_in = in.data();
                d1.data_out = mid.data();
                d1.input_frames = static_cast<long>(n);
                d1.output_frames = static_cast<long>(mid.size());
                d1.src_ratio = down;
                src_process(toWorking.get(), &d1);
                const auto m = static_cast<std::size_t>(d1.output_frames_gen);
                for (std::size_t i = 0; i < m; ++i) x[i] = mid[i];
                keep(x.data(), m);
                processor(x.data(), y.data(), m);
                for (std::size_t i = 0; i < m * channels; ++i) back[i] = static_cast<float>(y[i]);
                processed.fetch_add(m, std::memory_order_relaxed);

                SRC_DATA d2{};
                d2.data_in = back.data();
                d2.data_out = out.data();
                d2.input_frames = static_cast<long>(m);
                d2.output_frames = static_cast<long>(outFrames);
                d2.src_ratio = up;
                src_process(toDevice.get(), &d2);
                const auto k = static_cast<std::size_t>(d2.output_frames_gen);
                // The converter's filter overshoots what the processor kept
                // under full scale (by up to a couple of decibels on loud,
                // sharp sounds): the sound as played is limited once more.
                if (channels == 1) {
                    for (std::size_t i = 0; i < k; ++i) played[i] = out[i];
                    outputLimiter.process(played.data(), k);
                    for (std::size_t i = 0; i < k; ++i) out[i] = static_cast<float>(played[i]);
                } else {
                    // Both ears under one gain: neither is turned down alone.
                    for (std::size_t i = 0; i < k; ++i) {
                        played[i] = out[2 * i];
                        playedRight[i] = out[2 * i + 1];
                    }
                    outputLimiter.processLinked(played.data(), playedRight.data(), k);
                    for (std::size_t i = 0; i < k; ++i) {
                        out[2 * i] = static_cast<float>(played[i]);
                        out[2 * i + 1] = static_cast<float>(playedRight[i]);
                    }
                }
                const std::size_t samples = k * channels;
                double outPeakHere = 0.0;
                for (std::size_t i = 0; i < samples; ++i) outPeakHere = std::max(outPeakHere, double(std::fabs(out[i])));
                peakInto(outPeak, outPeakHere);
                // Whole frames only, so that the ring stays aligned on them.
                const std::size_t fits = std::min(samples, outRing.space() / channels * channels);
                const std::size_t written = outRing.write(out.data(), fits);
                // A full ring drops sound: one interruption however many
                // blocks it lasts.
                if (written < samples && !overflowing) dropouts.fetch_add(1, std::memory_order_relaxed);
                if (written < samples) droppedFrames.fetch_add((samples - written) / channels, std::memory_order_relaxed);
                overflowing = written < samples;
                started.store(true, std::memory_order_relaxed);
            }
        }
    }

    // Keeps what the microphone heard. The processing thread never waits on
    // the window: while keptInput copies the ring (megabytes, under the
    // lock), blocks wait in `waiting` (this thread's alone, allocated at the
    // start) and go into the ring with the next block; what does not fit
    // there is lost from the kept copy only, never from the live sound.
    void keep(const double* x, std::size_t n) {
        if (kept.empty()) return;
        std::unique_lock<std::mutex> lock(keepMutex, std::try_to_lock);
        if (!lock.owns_lock()) {
            const std::size_t take = std::min(n, waiting.size() - waitingCount);
            std::copy(x, x + take, waiting.begin() + static_cast<std::ptrdiff_t>(waitingCount));
            waitingCount += take;
            return;
        }
        if (waitingCount > 0) {
            putKept(waiting.data(), waitingCount);
            waitingCount = 0;
        }
        putKept(x, n);
    }

    void putKept(const double* x, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const double v = std::clamp(x[i], -1.0, 1.0);
            kept[keepNext] = static_cast<std::int16_t>(std::lround(v * 32767.0));
            if (++keepNext == kept.size()) {
                keepNext = 0;
                keepFull = true;
            }
        }
    }

    PortAudioSession session;
    double rate;
    std::size_t channels;  // output channels, interleaved in outRing
    SampleRing inRing;
    SampleRing outRing;
    sem_t wake;
    std::atomic<bool> stopping{false};
    // Interruptions of the sound, each counted once however many callbacks
    // it spans, and the device frames they cost in all.
    std::atomic<std::uint64_t> dropouts{0};
    std::atomic<std::uint64_t> droppedFrames{0};
    // One side's run of callbacks that lost sound; touched by its callback only.
    struct Gap {
        bool open = false;
        void note(bool dropped, std::size_t frames, std::atomic<std::uint64_t>& count,
                  std::atomic<std::uint64_t>& total) {
            if (dropped && !open) count.fetch_add(1, std::memory_order_relaxed);
            if (dropped) total.fetch_add(frames, std::memory_order_relaxed);
            open = dropped;
        }
    };
    Gap inputGap;
    Gap outputGap;
    bool dry = false;  // the output ran out of sound; touched by its callback only
    std::atomic<std::uint64_t> processed{0};
    std::atomic<double> inPeak{0.0};
    std::atomic<double> outPeak{0.0};
    double latency = 0.0;  // seconds: devices and converters (the processor's delay is the session's)
    double onsetThreshold = 0.0;
    std::atomic<double> onsetIn{-1.0};
    std::atomic<bool> started{false};  // the first processed block has been queued
    std::atomic<double> queuedAverage{0.0};  // frames in the output ring before a callback reads
    std::atomic<double> onsetDelay{-1.0};
    Processor processor;
    Converter toWorking;
    Converter toDevice;
    // Keeps the played sound under full scale at the device rate; the
    // processing thread's alone.
    PeakLimiter outputLimiter;
    std::thread worker;
    StreamHandle inStream;
    StreamHandle outStream;
    std::size_t prime = 0;  // samples of silence queued ahead at the start
    std::size_t slack = 0;  // output allowed to pile up beyond prime before it is skipped

    mutable std::mutex keepMutex;
    std::vector<std::int16_t> kept;  // a ring at the working rate
    std::vector<double> waiting;     // blocks kept while keptInput holds the lock
    std::size_t waitingCount = 0;
    std::size_t keepNext = 0;
    bool keepFull = false;
};

LiveSession::LiveSession() = default;
LiveSession::~LiveSession() { stop(); }

bool LiveSession::fail(ErrorKind kind, std::string message) {
    errorKind_ = kind;
    error_ = std::move(message);
    return false;
}

std::vector<LiveSession::Device> LiveSession::devices() {
    std::vector<Device> list;
    PortAudioSession session;
    if (!session.ok()) return list;
    const PaDeviceIndex defaultIn = Pa_GetDefaultInputDevice();
    const PaDeviceIndex defaultOut = Pa_GetDefaultOutputDevice();
    for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info) continue;
        list.push_back(Device{info->name, info->maxInputChannels, info->maxOutputChannels, info->defaultSampleRate,
                              i == defaultIn, i == defaultOut});
    }
    return list;
}

bool LiveSession::running() const { return impl_ && impl_->inStream; }

bool LiveSession::start(Processor processor, const Options& options) {
    return open(std::move(processor), options, false);
}

bool LiveSession::restart(Processor processor, const Options& options) {
    return open(std::move(processor), options, true);
}

bool LiveSession::open(Processor processor, const Options& options, bool carryOver) {
    stop();
    errorKind_ = ErrorKind::None;
    error_.clear();
    // Keeps PortAudio up while the devices are looked at; the Impl then holds its own.
    const PortAudioSession session;
    if (!session.ok()) return fail(ErrorKind::NoAudio, "The audio system could not start: " + session.error());
    PaDeviceIndex inIndex = paNoDevice, outIndex = paNoDevice;
    const PaDeviceInfo* inInfo = findDevice(options.inputDevice, true, inIndex);
    const PaDeviceInfo* outInfo = findDevice(options.outputDevice, false, outIndex);
    if (!inInfo || !outInfo) {
        const bool named = !(inInfo ? options.outputDevice : options.inputDevice).empty();
        return fail(named ? ErrorKind::UnknownDevice : ErrorKind::NoDevice,
                    named ? "No audio device of that name" : "No default audio device for input and output");
    }

    PaStreamParameters in{};
    in.device = inIndex;
    in.channelCount = 1;
    in.sampleFormat = paFloat32;
    in.suggestedLatency = inInfo->defaultLowInputLatency;
    PaStreamParameters out{};
    out.device = outIndex;
    const int channels = options.outputChannels == 2 ? 2 : 1;
    out.channelCount = channels;
    out.sampleFormat = paFloat32;
    out.suggestedLatency = outInfo->defaultLowOutputLatency;

    // The device's own rate: the output's, else the input's, else the usual ones.
    double rate = 0.0;
    {
        PortAudioSession::QuietStderr quiet;
        for (double r : {outInfo->defaultSampleRate, inInfo->defaultSampleRate, 48000.0, 44100.0}) {
            if (r > 0 && Pa_IsFormatSupported(&in, nullptr, r) == paFormatIsSupported &&
                Pa_IsFormatSupported(nullptr, &out, r) == paFormatIsSupported) {
                rate = r;
                break;
            }
        }
    }
    if (rate == 0.0)
        return fail(ErrorKind::StreamFailed, channels == 2 ? "The devices accept no common rate for mono input and stereo output"
                                                           : "The devices accept no common rate for mono sound");

    auto impl = std::make_unique<Impl>(rate, static_cast<std::size_t>(rate * kRingSeconds), channels);
    impl->processor = std::move(processor);
    impl->onsetThreshold = options.onsetThreshold;
    impl->toWorking = makeConverter();
    impl->toDevice = makeConverter(channels);
    if (!impl->toWorking || !impl->toDevice) return fail(ErrorKind::StreamFailed, "No sample-rate converter");
    if (options.keepSeconds > 0)
    {
        impl->kept.assign(static_cast<std::size_t>(options.keepSeconds * kWorkingRate), 0);
        impl->waiting.assign(2 * static_cast<std::size_t>(kWorkingRate), 0.0);
    }
    if (carryOver && impl_) {
        // The previous session is stopped (its thread joined): copied, not
        // moved, so that it still has everything should this start fail.
        const Impl& old = *impl_;
        if (old.kept.size() == impl->kept.size()) {
            impl->kept = old.kept;
            impl->keepNext = old.keepNext;
            impl->keepFull = old.keepFull;
        }
        impl->processed.store(old.processed.load());
        impl->dropouts.store(old.dropouts.load());
        impl->droppedFrames.store(
            static_cast<std::uint64_t>(std::llround(static_cast<double>(old.droppedFrames.load()) * rate / old.rate)));
    }

    const auto period = static_cast<unsigned long>(std::lround(rate * kPeriodSeconds));
    // Two streams, one per direction, rather than one full-duplex stream:
    // PortAudio's ALSA duplex streams stall on PulseAudio's ALSA plugin, and
    // the microphone and the headphones may be two different sound cards.
    PaStream* rawIn = nullptr;
    PaStream* rawOut = nullptr;
    PaError err;
    {
        PortAudioSession::QuietStderr quiet;
        err = Pa_OpenStream(&rawIn, &in, nullptr, rate, period, paClipOff, &Impl::inputCallback, impl.get());
        if (err == paNoError) impl->inStream.reset(rawIn);
        if (err == paNoError)
            err = Pa_OpenStream(&rawOut, nullptr, &out, rate, period, paClipOff, &Impl::outputCallback, impl.get());
        if (err == paNoError) impl->outStream.reset(rawOut);
    }
    if (err != paNoError)
        return fail(ErrorKind::StreamFailed, std::string("Couldn't open the streams: ") + Pa_GetErrorText(err));

    impl->prime = static_cast<std::size_t>(period + std::lround(rate * kMarginSeconds)) * impl->channels;
    impl->slack = static_cast<std::size_t>(rate * kSlackSeconds) * impl->channels;
    impl->queuedAverage = static_cast<double>(impl->prime);
    std::vector<float> silence(impl->prime, 0.0f);
    impl->outRing.write(silence.data(), silence.size());

    const PaStreamInfo* inInfoNow = Pa_GetStreamInfo(rawIn);
    const PaStreamInfo* outInfoNow = Pa_GetStreamInfo(rawOut);
    // The time sound waits in the output ring is measured as it runs (see stats).
    impl->latency = (inInfoNow ? inInfoNow->inputLatency : 0.0) + (outInfoNow ? outInfoNow->outputLatency : 0.0) +
                    converterDelay(kWorkingRate / rate, kWorkingRate) +
                    converterDelay(rate / kWorkingRate, rate);
    processorDelay_.store(options.processorDelay, std::memory_order_relaxed);

    try {
        impl->worker = std::thread([d = impl.get()] { d->work(); });
    } catch (const std::system_error&) {
        return fail(ErrorKind::StreamFailed, "Couldn't start the processing thread");
    }
    err = Pa_StartStream(rawOut);
    if (err == paNoError) err = Pa_StartStream(rawIn);
    if (err != paNoError) {
        impl->shutDown();
        return fail(ErrorKind::StreamFailed, std::string("Couldn't start the stream: ") + Pa_GetErrorText(err));
    }
    impl_ = std::move(impl);
    return true;
}

void LiveSession::stop() {
    if (impl_) impl_->shutDown();
}

LiveSession::Stats LiveSession::stats() {
    Stats s;
    if (!impl_) return s;
    s.inputPeak = impl_->inPeak.exchange(0.0);
    s.outputPeak = impl_->outPeak.exchange(0.0);
    s.latency = impl_->latency + static_cast<double>(processorDelay_.load(std::memory_order_relaxed)) / kWorkingRate +
                impl_->queuedAverage.load() / static_cast<double>(impl_->channels) / impl_->rate;
    s.dropouts = impl_->dropouts.load();
    s.droppedSeconds = static_cast<double>(impl_->droppedFrames.load()) / impl_->rate;
    s.seconds = static_cast<double>(impl_->processed.load()) / kWorkingRate;
    s.deviceRate = impl_->rate;
    s.onsetDelay = impl_->onsetDelay.load();
    return s;
}

Signal LiveSession::keptInput() const {
    if (!impl_) return Signal(0, kWorkingRate);
    const Impl& d = *impl_;
    // Copied whole under the lock (a plain copy, quick), converted outside it,
    // so the processing thread waits as little as possible.
    std::vector<std::int16_t> raw;
    std::size_t first = 0;
    {
        std::lock_guard<std::mutex> lock(d.keepMutex);
        raw = d.keepFull ? d.kept : std::vector<std::int16_t>(d.kept.begin(), d.kept.begin() + d.keepNext);
        first = d.keepFull ? d.keepNext : 0;
    }
    Signal s(static_cast<std::uint32_t>(raw.size()), kWorkingRate);
    for (std::size_t i = 0; i < raw.size(); ++i)
        s[static_cast<std::uint32_t>(i)] = raw[(first + i) % raw.size()] / 32767.0;
    return s;
}

}  // namespace phonara
