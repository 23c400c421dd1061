// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phonara {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> refuseNewFiles{false};

// `target` with its symbolic links followed, as far as they lead (a link to
// nothing yet gives the name it points at).
fs::path followLinks(fs::path target) {
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, ec)); ++hops) {
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

// Creates a new empty file in `folder` under a short name nobody uses, with
// mode 0666 less the umask; the descriptor, or -1 with errno set.
int createTemporary(const fs::path& folder, std::string& made) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".phonara-";
        for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        made = (folder / name).string();
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) {
    if (target.empty()) return;
    const fs::path real = followLinks(target);
    real_ = real.string();
    struct stat old {};
    const bool exists = ::stat(real_.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        // Devices and pipes are written, never replaced.
        path_ = real_;
        inPlace_ = true;
        return;
    }
    fs::path folder = real.parent_path();
    if (folder.empty()) folder = ".";
    std::string temporary;
    const int fd = refuseNewFiles ? (errno = EACCES, -1) : createTemporary(folder, temporary);
    if (fd < 0) {
        // A folder that takes no new files: rewrite the file itself when it
        // can be written.
        if (exists && ::access(real_.c_str(), W_OK) == 0) {
            path_ = real_;
            inPlace_ = true;
        }
        return;
    }
    if (exists) {
        // Where the process may (its own files, or as root); a refusal keeps
        // the temporary file's own owner.
        [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    }
    ::close(fd);
    path_ = temporary;
}

ReplacingFile::~ReplacingFile() {
    if (!committed_ && !inPlace_ && !path_.empty()) ::unlink(path_.c_str());
}

bool ReplacingFile::commit() {
    if (!ok()) return false;
    if (inPlace_) {
        committed_ = true;
        struct stat st {};
        // Only regular files are flushed; a device or pipe has nothing to sync.
        flushed_ = !(::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) || syncFile(path_);
        return flushed_;
    }
    flushed_ = syncFile(path_);
    if (!flushed_) return false;
    if (::rename(path_.c_str(), real_.c_str()) != 0) return false;
    committed_ = true;
    // The rename itself on disk too; a folder that cannot be synced changes nothing.
    fs::path folder = fs::path(real_).parent_path();
    if (folder.empty()) folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void ReplacingFile::refuseNewFilesForTesting(bool refuse) { refuseNewFiles = refuse; }

}  // namespace phonara
