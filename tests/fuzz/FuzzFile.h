// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The readers under test take paths, so each fuzz input is first written to a
// scratch file of this process (in /dev/shm when there is one: no disk).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace phonara::fuzz {

inline std::string scratchPath(const char* suffix) {
    const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/phonara-fuzz-" + std::to_string(::getpid()) + suffix;
}

inline void writeInput(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
    if (std::fclose(file) != 0) std::abort();
}

}  // namespace phonara::fuzz
