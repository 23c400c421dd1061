// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ViewsComputer.h"

namespace phonara {

ViewsComputer::ViewsComputer(Done done)
    : done_(std::move(done)), thread_([this](std::stop_token stop) { run(stop); }) {}

ViewsComputer::~ViewsComputer() {
    thread_.request_stop();
    wake_.notify_all();
}

std::uint64_t ViewsComputer::compute(Request request) {
    std::uint64_t number;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_ = std::move(request);
        number = ++last_;
    }
    wake_.notify_all();
    return number;
}

std::shared_ptr<const SoundViews> ViewsComputer::computeNow(const Request& r) {
    if (r.right)
        return std::make_shared<const SoundViews>(
            SoundViews::ofStereo(r.name, r.sound, *r.right, r.sourceName, r.sourceSpectrogram));
    if (r.params) {
        SoundViews views = SoundViews::ofProcessed(r.name, r.sound, r.sourceName, r.sourceSpectrogram, r.pattern,
                                                   *r.params, r.map ? &*r.map : nullptr);
        if (r.sourceSound) views.scoreAgainst(*r.sourceSound, r.sound, *r.params);
        return std::make_shared<const SoundViews>(std::move(views));
    }
    return std::make_shared<const SoundViews>(SoundViews::ofSound(r.name, r.sound));
}

void ViewsComputer::run(std::stop_token stop) {
    for (;;) {
        Request request;
        std::uint64_t number;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return pending_.has_value(); })) return;
            request = std::move(*pending_);
            pending_.reset();
            number = last_;
        }
        std::shared_ptr<const SoundViews> views = computeNow(request);
        if (stop.stop_requested()) return;
        done_(number, std::move(views));
    }
}

}  // namespace phonara
