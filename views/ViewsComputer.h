// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Computes SoundViews on a thread of its own, so a window asking for them
// never waits: only the latest request counts (a request made while another
// is computed replaces any that waits), and each result carries the number of
// its request so the asker can drop results it no longer wants.
//
// `done` runs on the worker thread; the destructor waits for the request in
// hand (tens of milliseconds for a minute of sound), then stops the thread.

#include "implant/ImplantMap.h"
#include "views/SoundViews.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace phonara {

class ViewsComputer {
public:
    struct Request {
        std::string name;
        Signal sound;
        // A processed sound also has these.
        std::optional<SimParams> params;
        std::optional<ImplantMap> map;  // the implant map of the run, if any
        std::string sourceName;
        std::shared_ptr<const Spectrogram> sourceSpectrogram;
        std::shared_ptr<const StimulationPattern> pattern;
        // With params: the source's samples, to score the sound against.
        std::shared_ptr<const Signal> sourceSound;
        // A two-ear result: the right ear (`sound` is the left one). Its
        // views show both ears and its source; no pattern, no scores.
        std::optional<Signal> right;
    };
    using Done = std::function<void(std::uint64_t request, std::shared_ptr<const SoundViews> views)>;

    explicit ViewsComputer(Done done);
    ~ViewsComputer();
    ViewsComputer(const ViewsComputer&) = delete;
    ViewsComputer& operator=(const ViewsComputer&) = delete;

    // Queues `request` and returns its number (increasing from 1).
    std::uint64_t compute(Request request);

    static std::shared_ptr<const SoundViews> computeNow(const Request& request);

private:
    void run(std::stop_token stop);

    Done done_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<Request> pending_;
    std::uint64_t last_ = 0;
    std::jthread thread_;  // last: started once everything it uses exists
};

}  // namespace phonara
