// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phonara {

namespace fs = std::filesystem;

namespace {

std::atomic<int> failNewFiles{0};
std::atomic<bool> namedOnly{false};

constexpr char kPrefix[] = ".phonara-";
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kNameLetters = 8;
// A temporary unchanged this long and held by nobody was left by a killed save.
constexpr std::time_t kStaleSeconds = 60;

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

std::string temporaryName(std::mt19937& random) {
    std::string name = kPrefix;
    for (std::size_t i = 0; i < kNameLetters; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    return name;
}

bool isTemporaryName(const char* name) {
    const std::string_view n(name);
    if (n.size() != sizeof kPrefix - 1 + kNameLetters || n.substr(0, sizeof kPrefix - 1) != kPrefix) return false;
    for (const char c : n.substr(sizeof kPrefix - 1))
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Removes the named temporaries a killed save of this user left in `folder`:
// only regular files under our own name pattern, owned by us, unchanged for a
// minute, and not locked (a living save holds its lock from the moment it made
// the file). Done once a process per folder, so a folder of many results is
// not listed at every save.
void removeStaleTemporaries(const fs::path& folder) {
    static std::mutex mutex;
    static std::set<std::string> cleaned;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::error_code ec;
        const fs::path key = fs::absolute(folder, ec);
        if (!cleaned.insert((ec ? folder : key).string()).second) return;
    }
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    const int savedErrno = errno;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name)) continue;
        struct stat named {};
        if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
            named.st_uid != ::geteuid() || now - named.st_mtime < kStaleSeconds)
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
    errno = savedErrno;
}

// An unnamed file in `folder` (O_TMPFILE), or -1 with errno set. `unsupported`
// tells that the folder's filesystem (or the kernel) has none, or that it
// cannot be opened again by name, so a named one must be made instead.
int createUnnamed(const fs::path& folder, bool& unsupported) {
    unsupported = false;
#ifdef O_TMPFILE
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        unsupported = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return -1;
    }
    // The writers open the file by name: without /proc, no unnamed file.
    const int again = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_WRONLY | O_CLOEXEC);
    if (again < 0) {
        ::close(fd);
        unsupported = true;
        return -1;
    }
    ::close(again);
    return fd;
#else
    (void)folder;
    unsupported = true;
    return -1;
#endif
}

// A new empty file in `folder` under a short name nobody uses, with mode 0666
// less the umask, locked; the descriptor, or -1 with errno set.
int createNamed(const fs::path& folder, std::string& made) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = (folder / temporaryName(random)).string();
        const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX);
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

bool refusedByPermission(int error) { return error == EACCES || error == EPERM; }

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) {
    if (target.empty()) {
        error_ = errno = ENOENT;
        return;
    }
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

    int fd = -1;
    std::string temporary;
    if (const int injected = failNewFiles.load()) {
        errno = injected;
    } else {
        removeStaleTemporaries(folder);
        bool unsupported = true;
        if (!namedOnly) fd = createUnnamed(folder, unsupported);
        if (fd >= 0) {
            unnamed_ = true;
            temporary = "/proc/self/fd/" + std::to_string(fd);
        } else if (unsupported) {
            fd = createNamed(folder, temporary);
        }
    }
    if (fd < 0) {
        const int why = errno;
        // Only a folder that refuses new files by permission gets the file
        // itself rewritten: a full disk or a lack of inodes would then leave
        // a half-written result where a whole one was.
        if (refusedByPermission(why) && exists && ::access(real_.c_str(), W_OK) == 0) {
            path_ = real_;
            inPlace_ = true;
            return;
        }
        error_ = errno = why;
        return;
    }
    if (exists) {
        // Where the process may (its own files, or as root); a refusal keeps
        // the temporary file's own owner.
        [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    }
    fd_ = fd;
    path_ = temporary;
}

ReplacingFile::~ReplacingFile() {
    if (!committed_ && !inPlace_ && !unnamed_ && !path_.empty()) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

bool ReplacingFile::commit() {
    if (!ok()) return false;
    if (inPlace_) {
        committed_ = true;
        struct stat st {};
        // Only regular files are flushed; a device or pipe has nothing to sync.
        if (::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            flushed_ = fd >= 0 && ::fsync(fd) == 0;
            if (fd >= 0) ::close(fd);
        } else {
            flushed_ = true;
        }
        return flushed_;
    }
    // fsync reaches the file's data whichever descriptor wrote it.
    flushed_ = ::fsync(fd_) == 0;
    if (!flushed_) return false;
    if (unnamed_) {
        // Linked in under a short name, then renamed over the target: a link
        // cannot replace an existing file.
        std::random_device seed;
        std::mt19937 random(seed());
        fs::path folder = fs::path(real_).parent_path();
        if (folder.empty()) folder = ".";
        std::string named;
        int linked = -1;
        for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
            named = (folder / temporaryName(random)).string();
            linked = ::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno != EEXIST) return false;
        }
        if (linked != 0) return false;
        if (::rename(named.c_str(), real_.c_str()) != 0) {
            const int why = errno;
            ::unlink(named.c_str());
            errno = why;
            return false;
        }
    } else if (::rename(path_.c_str(), real_.c_str()) != 0) {
        return false;
    }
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

void ReplacingFile::failNewFilesForTesting(int error) { failNewFiles = error; }
void ReplacingFile::refuseNewFilesForTesting(bool refuse) { failNewFiles = refuse ? EACCES : 0; }
void ReplacingFile::namedTemporariesForTesting(bool named) { namedOnly = named; }

}  // namespace phonara
