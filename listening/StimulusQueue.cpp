// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/StimulusQueue.h"

#include "i18n/Translate.h"

#include <exception>
#include <new>

namespace phonara {

StimulusQueue::StimulusQueue(Make make) : make_(std::move(make)), worker_([this] { work(); }) {}

StimulusQueue::~StimulusQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void StimulusQueue::request(std::size_t index, double snrDb) {
    {
        std::lock_guard lock(mutex_);
        if (!entries_.try_emplace(Key{index, snrDb}).second) return;
    }
    changed_.notify_all();
}

bool StimulusQueue::ready(std::size_t index, double snrDb) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(Key{index, snrDb});
    return found != entries_.end() && found->second.state == State::Done;
}

std::optional<TrialSound> StimulusQueue::take(std::size_t index, double snrDb, std::string& error) {
    request(index, snrDb);
    std::unique_lock lock(mutex_);
    const Key key{index, snrDb};
    changed_.wait(lock, [&] {
        const auto found = entries_.find(key);
        return found == entries_.end() || found->second.state == State::Done;
    });
    const auto found = entries_.find(key);
    if (found == entries_.end()) {  // dropped meanwhile by another caller
        error = translate("son abandonné");
        return std::nullopt;
    }
    std::optional<TrialSound> sound = std::move(found->second.sound);
    error = found->second.error;
    entries_.erase(found);
    return sound;
}

void StimulusQueue::dropBefore(std::size_t index) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end() && it->first.first < index;) {
        // The sound under way is left for the worker, which drops it itself.
        if (it->second.state == State::Making) {
            ++it;
            continue;
        }
        it = entries_.erase(it);
    }
}

void StimulusQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        auto next = entries_.end();
        changed_.wait(lock, [&] {
            if (stopping_) return true;
            for (next = entries_.begin(); next != entries_.end(); ++next)
                if (next->second.state == State::Waiting) return true;
            return false;
        });
        if (stopping_) return;
        const Key key = next->first;
        next->second.state = State::Making;
        lock.unlock();
        std::optional<TrialSound> sound;
        std::string error;
        try {
            sound = make_(key.second, key.first);
        } catch (const std::bad_alloc&) {
            error = translate("pas assez de mémoire");
        } catch (const std::exception& e) {
            error = e.what();
        }
        lock.lock();
        // The entry is still there: only the worker removes one being made.
        Entry& entry = entries_.at(key);
        entry.sound = std::move(sound);
        entry.error = std::move(error);
        entry.state = State::Done;
        changed_.notify_all();
    }
}

}  // namespace phonara
