// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One helper thread kept for the life of the process, lent to one caller at
// a time. The engine splits each piece of a sound over two threads hundreds
// of times a minute of sound; starting a new thread for each split costs
// more than the short pieces of work it carries.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace phonara::detail {

class SpareThread {
public:
    // Borrows the spare thread if no other caller holds it (nested and
    // concurrent callers do not wait: they get nothing and carry on alone).
    // A process forked from the one that started the thread (Python's
    // multiprocessing does so) has no such thread: it gets nothing either.
    // The destructor waits for the task started through the loan.
    class Loan {
    public:
        Loan();
        ~Loan();
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;

        // Whether the thread was lent (it could also not be started at all).
        explicit operator bool() const { return thread_ != nullptr; }
        // Runs `task` on the spare thread; at most once per loan. `task` must
        // not throw and must stay valid until the loan ends.
        void start(const std::function<void()>& task);
        // Waits until the started task (if any) has returned.
        void wait();

    private:
        SpareThread* thread_ = nullptr;
    };

    ~SpareThread();
    SpareThread(const SpareThread&) = delete;
    SpareThread& operator=(const SpareThread&) = delete;

private:
    SpareThread();
    static SpareThread* instance();
    void run();
    void finish();

    int process_;      // the process the thread runs in
    std::mutex lent_;  // held by the borrower for the loan's duration
    std::mutex mutex_;
    std::condition_variable changed_;
    const std::function<void()>* task_ = nullptr;  // set while a task waits or runs
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace phonara::detail
