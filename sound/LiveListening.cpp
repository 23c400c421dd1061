// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/LiveListening.h"

#include "binaural/BinauralSimulator.h"
#include "dsp/WorkingRate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace phonara {

namespace {

constexpr std::size_t kChunk = 256;
constexpr std::int32_t kSeed = 1;

std::unique_ptr<BinauralStream> makeStream(const SimParams& params, const EarsSetup& ears) {
    return std::make_unique<BinauralStream>(params, ears, kWorkingRate,
                                            BinauralStream::liveCalibration(ears.ears.presentationLevelDbSpl), kSeed,
                                            BinauralStream::liveFrames(kWorkingRate));
}

bool playsTwoEars(const SimParams& params, const std::optional<EarsSetup>& ears) {
    return ears && BinauralSimulator(params, *ears).levelDependent();
}

std::uint32_t delayOf(const BinauralStream& stream) {
    return LiveSimulator::kDelay + static_cast<std::uint32_t>(stream.delay());
}

}  // namespace

struct LiveListening::Ears {
    std::unique_ptr<BinauralStream> current, incoming, waiting;
    std::size_t incomingAge = 0;
    std::vector<double> left = std::vector<double>(kChunk), right = std::vector<double>(kChunk);
    std::vector<double> otherLeft = std::vector<double>(kChunk), otherRight = std::vector<double>(kChunk);
};

LiveListening::LiveListening() = default;

LiveListening::~LiveListening() { session_.stop(); }

bool LiveListening::start(const SimParams& params, LiveSession::Options options,
                          const std::optional<EarsSetup>& ears, const ChannelLayout* layout) {
    return open(params, std::move(options), ears, layout, false);
}

bool LiveListening::open(const SimParams& params, LiveSession::Options options, const std::optional<EarsSetup>& ears,
                         const ChannelLayout* layout, bool restart) {
    session_.stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.reset();
        pendingStream_.reset();
    }
    streams_.reset();
    simulator_.reset();
    ears_.reset();
    options_ = options;
    LiveSession::Processor processor;
    if (playsTwoEars(params, ears)) {
        ears_ = *ears;
        streams_ = std::make_unique<Ears>();
        streams_->current = makeStream(params, *ears_);
        options.outputChannels = 2;
        options.processorDelay = delayOf(*streams_->current);
        processor = [this](const double* in, double* out, std::size_t count) { processEars(in, out, count); };
    } else {
        simulator_ = std::make_unique<LiveSimulator>(params, kWorkingRate, kSeed, layout);
        options.outputChannels = 1;
        options.processorDelay = LiveSimulator::kDelay;
        processor = [this, sim = simulator_.get()](const double* in, double* out, std::size_t count) {
            // The processing thread, not the audio callback: a short lock is fine.
            LiveSimulator::ChainPtr next;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                next = std::move(pending_);
            }
            if (next) sim->setChain(std::move(next));
            sim->process(in, out, count);
        };
    }
    return restart ? session_.restart(std::move(processor), options) : session_.start(std::move(processor), options);
}

bool LiveListening::setEars(const SimParams& params, const std::optional<EarsSetup>& ears,
                            const ChannelLayout* layout) {
    if (!running()) return false;
    const bool two = playsTwoEars(params, ears);
    if (two != twoEars()) return open(params, options_, ears, layout, true);
    if (two) {
        // Built here, as for a parameter change; later changes use these ears.
        ears_ = *ears;
        handOver(makeStream(params, *ears_));
    } else {
        setParams(params, layout);
    }
    return true;
}

void LiveListening::processEars(const double* in, double* out, std::size_t count) {
    Ears& e = *streams_;
    std::unique_ptr<BinauralStream> next;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        next = std::move(pendingStream_);
    }
    // As LiveSimulator: a change replaces one still warming up, but waits
    // for a crossfade under way to end (a stream replaced is released here,
    // on the processing thread, not in the callback).
    if (next) {
        if (e.incoming && e.incomingAge >= LiveSimulator::kWarmUp) {
            e.waiting = std::move(next);
        } else {
            e.incoming = std::move(next);
            e.incomingAge = 0;
        }
    }
    constexpr std::size_t kWarmUp = LiveSimulator::kWarmUp, kFade = LiveSimulator::kCrossfade;
    for (std::size_t done = 0; done < count;) {
        std::size_t n = std::min(kChunk, count - done);
        if (e.incoming) n = std::min(n, kWarmUp + kFade - e.incomingAge);
        e.current->process(in + done, in + done, e.left.data(), e.right.data(), n);
        if (e.incoming) {
            e.incoming->process(in + done, in + done, e.otherLeft.data(), e.otherRight.data(), n);
            for (std::size_t t = 0; t < n; ++t, ++e.incomingAge) {
                if (e.incomingAge < kWarmUp) continue;
                const double x = static_cast<double>(std::min(e.incomingAge - kWarmUp, kFade)) / kFade;
                const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * x);  // 0 .. 1
                e.left[t] = (1.0 - w) * e.left[t] + w * e.otherLeft[t];
                e.right[t] = (1.0 - w) * e.right[t] + w * e.otherRight[t];
            }
            if (e.incomingAge >= kWarmUp + kFade) {
                e.current = std::move(e.incoming);
                e.incomingAge = 0;
                // Other ears may lag the microphone by another amount.
                session_.setProcessorDelay(delayOf(*e.current));
                if (e.waiting) e.incoming = std::move(e.waiting);
            }
        }
        double* o = out + 2 * done;
        for (std::size_t t = 0; t < n; ++t) {
            o[2 * t] = e.left[t];
            o[2 * t + 1] = e.right[t];
        }
        done += n;
    }
}

void LiveListening::setParams(const SimParams& params, const ChannelLayout* layout) {
    if (ears_) {
        handOver(makeStream(params, *ears_));
        return;
    }
    if (!simulator_) return;
    LiveSimulator::ChainPtr chain = simulator_->prepare(params, layout);
    LiveSimulator::ChainPtr replaced;  // released outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    replaced = std::move(pending_);
    pending_ = std::move(chain);
}

void LiveListening::handOver(std::unique_ptr<BinauralStream> stream) {
    std::unique_ptr<BinauralStream> replaced;  // released outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    replaced = std::move(pendingStream_);
    pendingStream_ = std::move(stream);
}

}  // namespace phonara
