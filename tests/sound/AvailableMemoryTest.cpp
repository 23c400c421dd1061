// SPDX-License-Identifier: GPL-3.0-or-later
// The memory available: the kernel's estimate, lowered to a control group's
// limit, read from files shaped like /proc/meminfo and a cgroup v2 folder.

#include "sound/AvailableMemory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace phonara {
namespace {

namespace fs = std::filesystem;

TEST(AvailableMemory, KernelEstimateLoweredToTheControlGroupsLimit) {
    const fs::path dir = fs::temp_directory_path() / ("phonara-memory-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "group");
    const std::string meminfo = (dir / "meminfo").string();
    const std::string group = (dir / "group").string();
    std::ofstream(meminfo) << "MemTotal:       24000000 kB\nMemFree:        1000 kB\n"
                              "MemAvailable:    2000000 kB\nBuffers: 5 kB\n";
    const std::uint64_t kernel = 2000000ull * 1024;

    // No control group files: the kernel's figure.
    EXPECT_EQ(availableMemory(meminfo, group), kernel);
    // An unlimited group ("max") changes nothing.
    std::ofstream(dir / "group" / "memory.max") << "max\n";
    std::ofstream(dir / "group" / "memory.current") << "1000\n";
    EXPECT_EQ(availableMemory(meminfo, group), kernel);
    // A limit closer than the kernel's figure wins; a group over its limit has nothing left.
    std::ofstream(dir / "group" / "memory.max") << "1000000000\n";
    std::ofstream(dir / "group" / "memory.current") << "400000000\n";
    EXPECT_EQ(availableMemory(meminfo, group), 600000000u);
    std::ofstream(dir / "group" / "memory.current") << "1200000000\n";
    EXPECT_EQ(availableMemory(meminfo, group), 0u);
    // Nothing known at all.
    EXPECT_FALSE(availableMemory((dir / "missing").string(), (dir / "none").string()).has_value());
    fs::remove_all(dir);
}

TEST(AvailableMemory, SizesInFrench) {
    EXPECT_EQ(memoryText(350ull * 1024 * 1024), "350 Mo");
    EXPECT_EQ(memoryText(1536ull * 1024 * 1024), "1,5 Go");
    EXPECT_EQ(memoryText(10), "1 Mo");
}

}  // namespace
}  // namespace phonara
