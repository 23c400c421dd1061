// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Live listening to the simulation: a LiveSession on the sound card running a
// LiveSimulator, with parameter changes from the controlling thread.
//
// setParams may be called from the controlling thread at any time: the chain
// for the new set is built there (designing 50 channels' filters takes
// milliseconds the audio cannot wait for) and handed to the processing
// thread, which starts the change at its next block (a block lasts a few
// milliseconds), so the change is heard completely within 100 ms. Everything
// else is as LiveSession.

#include "dsp/LiveSimulator.h"
#include "params/SimParams.h"
#include "sound/LiveSession.h"

#include <memory>
#include <mutex>

namespace phonara {

class LiveListening {
public:
    LiveListening();
    ~LiveListening();
    LiveListening(const LiveListening&) = delete;
    LiveListening& operator=(const LiveListening&) = delete;

    // Starts with `params` (copied). False with session().error() on failure.
    bool start(const SimParams& params, LiveSession::Options options);
    void stop() { session_.stop(); }
    bool running() const { return session_.running(); }
    // With `layout`, a given implant's bands and electrodes (LiveSimulator).
    void setParams(const SimParams& params, const ChannelLayout* layout = nullptr);

    LiveSession& session() { return session_; }
    const LiveSession& session() const { return session_; }

private:
    std::mutex mutex_;
    LiveSimulator::ChainPtr pending_;  // guarded by mutex_
    std::unique_ptr<LiveSimulator> simulator_;
    LiveSession session_;  // last: stopped before the simulator goes
};

}  // namespace phonara
