// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaTestConfig.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace phonara::test {

namespace fs = std::filesystem;

const AlsaTestConfig& AlsaTestConfig::withFileDevices() {
    static const AlsaTestConfig config(true);
    return config;
}

const AlsaTestConfig& AlsaTestConfig::withoutDevices() {
    static const AlsaTestConfig config(false);
    return config;
}

AlsaTestConfig::AlsaTestConfig(bool fileDevices) {
    std::string pattern = (fs::temp_directory_path() / "phonara-alsa-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    fs::create_directory(tempFolder());

    const std::string conf = folder_ + "/asound.conf";
    std::ofstream out(conf);
    if (fileDevices) {
        out << "pcm.null { type null }\n"
            << "pcm.playfile { type file slave.pcm \"null\" file \"" << outWav()
            << "\" format \"wav\" perm 0644 }\n"
            << "pcm.capfile { type file slave.pcm \"null\" file \"" << folder_ << "/CAP.raw\" infile \"" << inRaw()
            << "\" format \"raw\" }\n"
            << "pcm.!default { type asym\n"
            << "  playback.pcm { type plug slave.pcm \"playfile\" }\n"
            << "  capture.pcm { type plug slave.pcm \"capfile\" } }\n";
        setCapture({0});
    } else {
        out << "pcm.!default { type hw card 99 }\n";
    }
    out.close();
    ::setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
    ::setenv("TMPDIR", tempFolder().c_str(), 1);
}

AlsaTestConfig::~AlsaTestConfig() {
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void AlsaTestConfig::setCapture(const std::vector<std::int16_t>& samples) const {
    std::string bytes;
    for (std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    std::ofstream(inRaw(), std::ios::binary) << bytes;
    std::error_code ec;
    fs::remove(folder_ + "/CAP.raw", ec);
}

bool AlsaTestConfig::waitForCapture(std::uint64_t frames) const {
    const std::string captured = folder_ + "/CAP.raw";
    for (int i = 0; i < 30000; ++i) {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(captured, ec);
        if (!ec && size >= 2 * frames) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace phonara::test
