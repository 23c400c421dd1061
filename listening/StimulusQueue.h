// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Trial sounds made ahead on a worker thread, so a trial starts as soon as
// the previous answer is in. With a 1-up 1-down rule the next SNR is one of
// two values; the caller requests both while the listener answers and takes
// the one the answer chose.
//
// Sounds are keyed by (trial index, SNR). The worker makes the requested
// sounds in the order of their keys, one at a time; `make` runs on the worker
// thread only and must not touch any window. The destructor drops what is
// still waiting, lets the sound under way finish and joins the thread.

#include "listening/TrialSound.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace phonara {

class StimulusQueue {
public:
    // Makes the sound of trial `index` (its stimulus is the caller's to look
    // up) at `snrDb`; may throw (std::exception: its what() becomes the error).
    using Make = std::function<TrialSound(double snrDb, std::size_t index)>;

    explicit StimulusQueue(Make make);
    ~StimulusQueue();
    StimulusQueue(const StimulusQueue&) = delete;
    StimulusQueue& operator=(const StimulusQueue&) = delete;

    // Asks for a sound; nothing happens when it was already asked for.
    void request(std::size_t index, double snrDb);
    // Whether the sound is made (or failed).
    bool ready(std::size_t index, double snrDb) const;
    // The sound, waiting for it (and asking for it first when needed); it
    // leaves the queue. Nothing, with the reason in `error`, when making it failed.
    std::optional<TrialSound> take(std::size_t index, double snrDb, std::string& error);
    // Forgets the sounds of trials before `index` (the answers no longer chose).
    void dropBefore(std::size_t index);

private:
    using Key = std::pair<std::size_t, double>;
    enum class State { Waiting, Making, Done };
    struct Entry {
        State state = State::Waiting;
        std::optional<TrialSound> sound;
        std::string error;
    };

    void work();

    Make make_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Key, Entry> entries_;
    bool stopping_ = false;
    std::thread worker_;  // last: started once everything else exists
};

}  // namespace phonara
