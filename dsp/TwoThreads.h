// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs independent pieces of work on the calling thread and one helper
// thread. Each piece must touch only its own data; the results are the same
// as when run one after the other.

#include "dsp/SpareThread.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <system_error>
#include <thread>

namespace phonara::detail {

// Calls work(i) once for every i in [0, count), in any order. The helper is
// the process's spare thread when it is free, else a thread of its own.
template <class Work>
void forEachOnTwoThreads(std::size_t count, Work work) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr helperFailure;
    auto loop = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
    };
    const std::function<void()> helperLoop = [&] {
        try {
            loop();
        } catch (...) {
            helperFailure = std::current_exception();
            next.store(count);
        }
    };
    std::thread helper;
    SpareThread::Loan loan;
    if (count > 1) {
        if (loan) {
            loan.start(helperLoop);
        } else {
            try {
                helper = std::thread(helperLoop);
            } catch (const std::system_error&) {
                // No second thread available: the calling thread does it all.
            }
        }
    }
    auto join = [&] {
        if (helper.joinable()) helper.join();
        loan.wait();
    };
    try {
        loop();
    } catch (...) {
        next.store(count);
        join();
        throw;
    }
    join();
    if (helperFailure) std::rethrow_exception(helperFailure);
}

}  // namespace phonara::detail
