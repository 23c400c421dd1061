#pragma once
// Runs independent pieces of work on the calling thread and one helper
// thread. Each piece must touch only its own data; the results are the same
// as when run one after the other.

#include <atomic>
#include <cstddef>
#include <exception>
#include <system_error>
#include <thread>

namespace phonara::detail {

// Calls work(i) once for every i in [0, count), in any order.
template <class Work>
void forEachOnTwoThreads(std::size_t count, Work work) {
    std::atomic<std::size_t> next{0};
    std::exception_ptr helperFailure;
    auto loop = [&] {
        for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
    };
    std::thread helper;
    if (count > 1) {
        try {
            helper = std::thread([&] {
                try {
                    loop();
                } catch (...) {
                    helperFailure = std::current_exception();
                    next.store(count);
                }
            });
        } catch (const std::system_error&) {
            // No second thread available: the calling thread does it all.
        }
    }
    try {
        loop();
    } catch (...) {
        next.store(count);
        if (helper.joinable()) helper.join();
        throw;
    }
    if (helper.joinable()) helper.join();
    if (helperFailure) std::rethrow_exception(helperFailure);
}

}  // namespace phonara::detail
