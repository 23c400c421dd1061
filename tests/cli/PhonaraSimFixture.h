// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The set-up every test of the real phonara-sim executable shares: a fresh
// temporary folder per test (named after the suite, the process and the
// test, so that parallel runs never meet), phonara-sim run in a shell with
// its output and errors captured, and small files and sox sounds made in that
// folder. Needs PHONARA_SIM, the executable's path, from the test target.

#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace phonara::test {

struct SimRun {
    int status = -1;  // the exit status; -1 when phonara-sim did not exit
    std::string out;
    std::string err;
};

class PhonaraSimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("phonara-sim-") + info->test_suite_name() + "-" + std::to_string(::getpid()) + "-" +
                info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // A test may have taken the owner's rights away to provoke a failure.
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }

    // phonara-sim with `args` (shell words, quoted by the caller);
    // `environment`: variable settings put before the command.
    SimRun sim(const std::string& args, const std::string& environment = "") const {
        const std::filesystem::path out = dir_ / "stdout.txt";
        const std::filesystem::path err = dir_ / "stderr.txt";
        const std::string command = environment + " " + std::string(PHONARA_SIM) + " " + args + " >" + q(out) +
                                    " 2>" + q(err);
        SimRun r;
        const int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(out.string());
        r.err = slurp(err.string());
        return r;
    }

    // phonara-sim -q with `args`: the exit status, its errors in `err`.
    int run(const std::string& args, std::string& err) const {
        SimRun r = sim("-q " + args);
        err = std::move(r.err);
        return r.status;
    }

    // A file of `text` in the folder.
    std::filesystem::path write(const std::string& name, const std::string& text) const {
        const std::filesystem::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // sox with `args` (shell words); fails the test when sox does.
    static void sox(const std::string& args) { ASSERT_EQ(std::system(("sox " + args + " 2>/dev/null").c_str()), 0); }

    static std::string q(const std::filesystem::path& path) { return shellQuote(path.string()); }

    std::filesystem::path dir_;
};

}  // namespace phonara::test
