// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/SpareThread.h"

#include <new>
#include <system_error>

#include <unistd.h>

namespace phonara::detail {

SpareThread::SpareThread() : process_(static_cast<int>(::getpid())), thread_([this] { run(); }) {}

SpareThread::~SpareThread() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

SpareThread* SpareThread::instance() {
    // Stopped at exit only in the process that started it. A forked child
    // holds a copy of the object without the thread: joining it, or even
    // destroying its condition variable (which waits for the parent's waiting
    // thread), would abort or hang the child as it exits.
    struct Storage {
        Storage() {}
        ~Storage() {
            if (made && spare.process_ == static_cast<int>(::getpid())) spare.~SpareThread();
        }
        union {
            SpareThread spare;
        };
        bool made = false;
    };
    // Started at first use; a process that cannot start threads has none.
    static SpareThread* const spare = []() -> SpareThread* {
        static Storage storage;
        try {
            new (&storage.spare) SpareThread();
            storage.made = true;
            return &storage.spare;
        } catch (const std::system_error&) {
            return nullptr;
        }
    }();
    return spare;
}

void SpareThread::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || task_ != nullptr; });
        if (task_ == nullptr) return;  // stopping, nothing left to do
        const std::function<void()>& task = *task_;
        lock.unlock();
        task();
        lock.lock();
        task_ = nullptr;
        changed_.notify_all();
    }
}

void SpareThread::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return task_ == nullptr; });
}

SpareThread::Loan::Loan() {
    SpareThread* spare = instance();
    // A fork copies the object but not its thread (nor, maybe, an unlocked
    // mutex): a child must not touch it.
    if (spare != nullptr && spare->process_ == static_cast<int>(::getpid()) && spare->lent_.try_lock())
        thread_ = spare;
}

SpareThread::Loan::~Loan() {
    if (thread_ == nullptr) return;
    wait();
    thread_->lent_.unlock();
}

void SpareThread::Loan::wait() {
    if (thread_ != nullptr) thread_->finish();
}

void SpareThread::Loan::start(const std::function<void()>& task) {
    {
        std::lock_guard<std::mutex> lock(thread_->mutex_);
        thread_->task_ = &task;
    }
    thread_->changed_.notify_all();
}

}  // namespace phonara::detail
