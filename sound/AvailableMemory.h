// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How much memory this process can still take without pushing the system
// into swap or its control group into the out-of-memory killer: used to refuse
// a sound that would not fit before starting to load or simulate it, and to
// choose how many files phonara-sim works on at once.

#include <cstdint>
#include <optional>
#include <string>

namespace phonara {

// Bytes available now: the kernel's estimate of memory available for new
// work (MemAvailable in /proc/meminfo), lowered to what the control group's
// memory limit leaves (cgroup v2 memory.max minus memory.current). Nothing
// when the system does not say.
std::optional<std::uint64_t> availableMemory();
// The same from the given files (tests).
std::optional<std::uint64_t> availableMemory(const std::string& meminfo, const std::string& cgroupDir);

// "1,5 Go", "350 Mo": a size for messages, in French.
std::string memoryText(std::uint64_t bytes);

}  // namespace phonara
