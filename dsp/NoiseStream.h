// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The noise carriers of a whole synthesis, channel after channel, made ahead
// of time on a helper thread.
//
// The noise depends only on the number of channels and the length, so it can
// be drawn while the analysis runs. The values are exactly those of drawing
// the channels one after the other from `generator`; at most `depth` finished
// channels wait to be taken, which bounds the memory. The generator belongs to
// the stream until the stream is destroyed. Without a helper thread the
// channels are drawn when asked for.

#include "dsp/NoiseGenerator.h"
#include "dsp/Signal.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace phonara {

class NoiseStream {
public:
    NoiseStream(NoiseGenerator& generator, std::uint32_t channels, std::uint32_t length,
                std::uint32_t rate, std::size_t depth = 2);
    ~NoiseStream();
    NoiseStream(const NoiseStream&) = delete;
    NoiseStream& operator=(const NoiseStream&) = delete;

    // The next channel's noise (length values). Call at most `channels` times.
    // With `energy`, also the sum of the squares in increasing order.
    Signal next(double* energy = nullptr);
    // Hands back a Signal taken from next() that is no longer needed; its
    // memory is used again for a later channel.
    void recycle(Signal used);

private:
    void produce();

    NoiseGenerator& generator_;
    std::uint32_t channels_;
    std::uint32_t length_;
    std::uint32_t rate_;
    std::size_t depth_;
    std::uint32_t taken_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    struct Channel {
        Signal noise;
        double energy;
    };
    static double energyOf(const Signal& noise);

    std::deque<Channel> ready_;
    std::deque<Signal> spare_;
    bool stop_ = false;
    std::exception_ptr failure_;
    std::thread helper_;
};

}  // namespace phonara
