// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/AvailableMemory.h"

#include "i18n/Language.h"
#include "i18n/Translate.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace phonara {

namespace {

// The first number of a one-line file ("max" and unreadable files: nothing).
std::optional<std::uint64_t> readNumber(const std::string& path) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (in >> value) return value;
    return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> availableMemory() {
    return availableMemory("/proc/meminfo", "/sys/fs/cgroup");
}

std::optional<std::uint64_t> availableMemory(const std::string& meminfoPath, const std::string& cgroupDir) {
    std::optional<std::uint64_t> available;
    std::ifstream meminfo(meminfoPath);
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string key;
        std::uint64_t kib = 0;
        if (fields >> key >> kib && key == "MemAvailable:") {
            available = kib * 1024;
            break;
        }
    }
    // A control group limit (cgroup v2, as containers and systemd set it).
    const auto limit = readNumber(cgroupDir + "/memory.max");
    const auto used = readNumber(cgroupDir + "/memory.current");
    if (limit && used) {
        const std::uint64_t left = *limit > *used ? *limit - *used : 0;
        available = available ? std::min(*available, left) : left;
    }
    return available;
}

std::string memoryText(std::uint64_t bytes) {
    char text[32];
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    if (mib >= 1024.0)
        std::snprintf(text, sizeof text, translate("%.1f Go"), mib / 1024.0);
    else
        std::snprintf(text, sizeof text, translate("%.0f Mo"), std::max(1.0, mib));
    std::string s(text);
    if (currentLanguage() == Language::French) std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

}  // namespace phonara
