// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/LiveListening.h"

#include "dsp/WorkingRate.h"

namespace phonara {

LiveListening::LiveListening() = default;

LiveListening::~LiveListening() { session_.stop(); }

bool LiveListening::start(const SimParams& params, LiveSession::Options options) {
    session_.stop();
    simulator_ = std::make_unique<LiveSimulator>(params, kWorkingRate);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.reset();
    }
    options.processorDelay = LiveSimulator::kDelay;
    LiveSimulator* sim = simulator_.get();
    return session_.start(
        [this, sim](const double* in, double* out, std::size_t count) {
            // The processing thread, not the audio callback: a short lock is fine.
            LiveSimulator::ChainPtr next;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                next = std::move(pending_);
            }
            if (next) sim->setChain(std::move(next));
            sim->process(in, out, count);
        },
        options);
}

void LiveListening::setParams(const SimParams& params, const ChannelLayout* layout) {
    if (!simulator_) return;
    LiveSimulator::ChainPtr chain = simulator_->prepare(params, layout);
    LiveSimulator::ChainPtr replaced;  // released outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    replaced = std::move(pending_);
    pending_ = std::move(chain);
}

}  // namespace phonara
