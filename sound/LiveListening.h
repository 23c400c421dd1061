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
//
// With two ears (an EarsSetup where something depends on level, see
// BinauralSimulator::levelDependent) the microphone feeds both ears of a
// BinauralStream and the output opens in stereo, left and right. The
// microphone's level is read through BinauralStream::liveCalibration at the
// setup's presentation level. A parameter change builds a new stream there
// too, which runs beside the current one for LiveSimulator::kWarmUp samples,
// then takes over along a raised-cosine crossfade of LiveSimulator::kCrossfade
// samples, as LiveSimulator does. Other setups (one implant, nothing
// level-dependent) play today's single simulation to both ears.
//
// New ears (setEars) are heard at once as well. Between two setups that both
// play two ears, the new stream is handed over as a parameter change is, and
// the stated latency follows its delay from the moment it takes over. When
// the output's channel count changes (one channel to two ears or back), the
// output cannot be reopened in place: the session restarts on the same
// devices with the same options, a gap of a fraction of a second, keeping
// what the microphone heard (LiveSession::restart).

#include "binaural/BinauralStream.h"
#include "binaural/EarsSetup.h"
#include "dsp/LiveSimulator.h"
#include "params/SimParams.h"
#include "sound/LiveSession.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace phonara {

class LiveListening {
public:
    LiveListening();
    ~LiveListening();
    LiveListening(const LiveListening&) = delete;
    LiveListening& operator=(const LiveListening&) = delete;

    // Starts with `params` (copied), and `ears` when given (copied). False
    // with session().error() on failure.
    bool start(const SimParams& params, LiveSession::Options options,
               const std::optional<EarsSetup>& ears = std::nullopt, const ChannelLayout* layout = nullptr);
    void stop() { session_.stop(); }
    bool running() const { return session_.running(); }
    // With `layout`, a given implant's bands and electrodes (LiveSimulator);
    // with two ears, each implant's map comes from the ears instead.
    void setParams(const SimParams& params, const ChannelLayout* layout = nullptr);
    // New ears (none: one implant as today) while the session runs, with the
    // parameters and, for one implant, its layout; as setParams, from the
    // controlling thread. False when the session is not running afterwards:
    // it was not, or the restart for another channel count failed (then
    // session().error() says why, and keptInput() still holds what was heard).
    bool setEars(const SimParams& params, const std::optional<EarsSetup>& ears,
                 const ChannelLayout* layout = nullptr);
    // Whether the running session plays two ears in stereo.
    bool twoEars() const { return ears_.has_value(); }
    // The ears playing in stereo; empty with one channel.
    const std::optional<EarsSetup>& ears() const { return ears_; }

    LiveSession& session() { return session_; }
    const LiveSession& session() const { return session_; }

private:
    // Two ears: the current stream, one warming up or crossfading, and their buffers.
    struct Ears;
    bool open(const SimParams& params, LiveSession::Options options, const std::optional<EarsSetup>& ears,
              const ChannelLayout* layout, bool restart);
    void processEars(const double* in, double* out, std::size_t count);
    void handOver(std::unique_ptr<BinauralStream> stream);

    std::mutex mutex_;
    LiveSimulator::ChainPtr pending_;                  // guarded by mutex_
    std::unique_ptr<BinauralStream> pendingStream_;    // guarded by mutex_
    std::unique_ptr<LiveSimulator> simulator_;
    std::optional<EarsSetup> ears_;
    LiveSession::Options options_;  // as given to start, for a restart
    std::unique_ptr<Ears> streams_;
    LiveSession session_;  // last: stopped before the simulator goes
};

}  // namespace phonara
