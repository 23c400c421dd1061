// SPDX-License-Identifier: GPL-3.0-or-later
#include "PulseTestServer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace phonara::test {

namespace fs = std::filesystem;

PulseTestServer& PulseTestServer::instance() {
    static PulseTestServer server;
    return server;
}

pid_t PulseTestServer::spawn(const std::vector<std::string>& args, const std::string& output) const {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = folder_ + "/helpers.log";
    if (output.empty())
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    else
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

PulseTestServer::PulseTestServer() {
    std::string pattern = (fs::temp_directory_path() / "phonara-pulse-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        why_ = "no temporary folder";
        return;
    }
    folder_ = pattern;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
    ::setenv("PULSE_RUNTIME_PATH", (folder_ + "/pulse").c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    {
        std::ofstream conf(folder_ + "/asound.conf");
        conf << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
    }
    ::setenv("ALSA_CONFIG_PATH", (folder_ + "/asound.conf").c_str(), 1);

    // Real-time scheduling where the system allows it (as root it does): on a
    // busy machine a server without it stalls for whole seconds.
    pid_ = spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                  "--realtime=yes", "--high-priority=yes",
                  "--load=module-null-sink sink_name=out", "--load=module-null-sink sink_name=in",
                  "--load=module-native-protocol-unix"});
    if (pid_ <= 0) {
        why_ = "pulseaudio could not be started (is the pulseaudio package installed?)";
        return;
    }
    // Ready once pactl can talk to it; then make the sinks the defaults.
    for (int i = 0; i < 100; ++i) {
        const pid_t probe = spawn({"pactl", "set-default-sink", "out"});
        int status = 0;
        if (probe > 0 && ::waitpid(probe, &status, 0) == probe && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            const pid_t source = spawn({"pactl", "set-default-source", "in.monitor"});
            if (source > 0) ::waitpid(source, &status, 0);
            return;
        }
        int serverStatus = 0;
        if (::waitpid(pid_, &serverStatus, WNOHANG) == pid_) break;  // it gave up
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    why_ = "pulseaudio did not start (see " + folder_ + "/helpers.log)";
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

PulseTestServer::~PulseTestServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

pid_t PulseTestServer::playIntoMicrophone(const std::string& wav) const {
    return spawn({"paplay", "--device=in", "--latency-msec=5", wav});
}

pid_t PulseTestServer::recordOutput(const std::string& raw, std::uint32_t rate, int channels) const {
    return spawn({"parec", "--device=out.monitor", "--format=s16le", "--channels=" + std::to_string(channels),
                  "--rate=" + std::to_string(rate), "--latency-msec=5", "--raw"},
                 raw);
}

void PulseTestServer::finish(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGINT);
    ::waitpid(pid, nullptr, 0);
}

std::vector<std::int16_t> PulseTestServer::readRaw(const std::string& raw) {
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                                (static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

}  // namespace phonara::test
