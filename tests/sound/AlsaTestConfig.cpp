#include "AlsaTestConfig.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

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
            << "pcm.capfile { type file slave.pcm \"null\" file \"/dev/null\" infile \"" << inRaw()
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
}

}  // namespace phonara::test
