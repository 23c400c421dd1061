// SPDX-License-Identifier: GPL-3.0-or-later
// Splitting work over two threads with the process's spare thread: every
// piece done once, failures passed on, and no caller ever waiting for
// another (nested splits, splits from several threads at once).

#include "dsp/TwoThreads.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

namespace phonara::detail {
namespace {

TEST(TwoThreads, EveryPieceOnceAlsoWhenNestedOrFromSeveralThreads) {
    // Nested: the inner splits find the spare thread lent to the outer one.
    std::vector<std::atomic<int>> done(64 * 8);
    forEachOnTwoThreads(64, [&](std::size_t i) {
        forEachOnTwoThreads(8, [&](std::size_t j) { ++done[i * 8 + j]; });
    });
    for (const auto& d : done) EXPECT_EQ(d.load(), 1);

    // Four threads splitting at once, many times over.
    std::vector<std::atomic<long>> sums(4);
    std::vector<std::thread> callers;
    for (std::size_t c = 0; c < sums.size(); ++c)
        callers.emplace_back([&, c] {
            for (int round = 0; round < 200; ++round)
                forEachOnTwoThreads(10, [&](std::size_t i) { sums[c] += static_cast<long>(i); });
        });
    for (auto& t : callers) t.join();
    for (const auto& s : sums) EXPECT_EQ(s.load(), 200 * 45);
}

// Python's multiprocessing forks a process that may have simulated already:
// the child has a copy of the spare thread's object but no thread behind it,
// and must end cleanly however it ends (exit() runs the static destructors).
TEST(TwoThreads, AForkedChildSplitsWithoutTheParentsSpareThreadAndExitsCleanly) {
    std::atomic<int> warm{0};
    forEachOnTwoThreads(4, [&](std::size_t) { ++warm; });  // the spare thread exists
    for (const bool runDestructors : {false, true}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::atomic<int> done{0};
            forEachOnTwoThreads(100, [&](std::size_t) { ++done; });
            const int code = done.load() == 100 ? 0 : 1;
            if (runDestructors) std::exit(code);
            ::_exit(code);
        }
        // A child waiting for a thread it does not have would never end.
        int status = -1;
        for (int tries = 0; tries < 1000 && ::waitpid(child, &status, WNOHANG) == 0; ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "the forked child hung";
        }
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

TEST(TwoThreads, AFailureOnEitherThreadReachesTheCaller) {
    for (std::size_t failing : {0u, 1u, 5u, 99u}) {
        std::atomic<int> ran{0};
        EXPECT_THROW(forEachOnTwoThreads(100,
                                         [&](std::size_t i) {
                                             ++ran;
                                             if (i == failing) throw std::runtime_error("piece failed");
                                         }),
                     std::runtime_error)
            << failing;
        EXPECT_LE(ran.load(), 100);
        // The spare thread is free again afterwards.
        std::atomic<int> after{0};
        forEachOnTwoThreads(50, [&](std::size_t) { ++after; });
        EXPECT_EQ(after.load(), 50);
    }
}

}  // namespace
}  // namespace phonara::detail
