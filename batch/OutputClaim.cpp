// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/OutputClaim.h"

#include "batch/Sha256.h"
#include "i18n/Translate.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace phonara {

namespace fs = std::filesystem;

namespace {

bool sameFile(int fd, const std::string& path) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

// 0 locked, EWOULDBLOCK taken by another, else the error.
int tryLock(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

}  // namespace

OutputClaim::OutputClaim(const std::string& target) {
    const fs::path path(target);
    const std::string name = path.filename().string();
    const Sha256Digest digest = sha256Of(name.data(), name.size());
    const std::string lockName = ".claim-phonara-sim-" + toHex(digest).substr(0, 16);
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    const std::string lockPath = (folder / lockName).string();

    // A claim file removed by the claim that ended just as this one opened
    // it is not the claim any more: open the current one again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EACCES || errno == EPERM || errno == EROFS) break;  // the folder takes no new files
            error_ = formatText(translate("on n'a pas pu réserver le fichier %s : %s"), target.c_str(), std::strerror(errno));
            return;
        }
        const int locked = tryLock(fd);
        if (locked == EWOULDBLOCK) {
            ::close(fd);
            busy_ = true;
            return;
        }
        if (locked != 0) {
            ::close(fd);
            error_ = formatText(translate("on n'a pas pu réserver le fichier %s : %s"), target.c_str(), std::strerror(locked));
            return;
        }
        if (sameFile(fd, lockPath)) {
            fd_ = fd;
            lockPath_ = lockPath;
            return;
        }
        ::close(fd);
    }
    if (!error_.empty()) return;

    // No claim file can be made here: the existing result, rewritten in place, is the claim.
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Nothing there and no file can be made: no writer can succeed, and
        // the save says why.
        if (errno == ENOENT)
            unneeded_ = true;
        else
            error_ = formatText(translate("on n'a pas pu réserver le fichier %s : %s"), target.c_str(), std::strerror(errno));
        return;
    }
    const int locked = tryLock(fd);
    if (locked != 0) {
        ::close(fd);
        if (locked == EWOULDBLOCK)
            busy_ = true;
        else
            error_ = formatText(translate("on n'a pas pu réserver le fichier %s : %s"), target.c_str(), std::strerror(locked));
        return;
    }
    fd_ = fd;
}

OutputClaim::~OutputClaim() {
    if (fd_ < 0) return;
    // Removed while still locked: whoever opened it meanwhile sees it is gone.
    if (!lockPath_.empty()) ::unlink(lockPath_.c_str());
    ::close(fd_);
}

}  // namespace phonara
