// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replacing the content of a file so that a failed save never harms the file
// already there: the new content goes to a temporary file in the same folder,
// is flushed to disk, and is then renamed over the old one.
//
// The rules, shared by the parameter files, the sound files and the figures:
//  - a symbolic link is followed to the file it names (however many links
//    deep), so the link stays and the real file gets the new content;
//  - the temporary file has no name while it is written, where the folder's
//    filesystem allows it (Linux's O_TMPFILE), so a save killed half-way
//    leaves nothing behind; it is linked in under a short name just before the
//    rename. Elsewhere it is named ".phonara-" and eight letters or digits
//    (fixed in length, so any target name the folder accepts can be saved)
//    and locked while it lives; the first save of a process in a folder
//    removes such files of the same user that nobody holds and that have not
//    changed for a minute (left by a killed save);
//  - the replaced file's permission bits are kept, and its owner and group
//    where the process may set them; a new file gets 0666 less the umask;
//  - when the folder refuses new files by permission (EACCES, EPERM) but the
//    target exists and can be written, the content is written into the target
//    itself (the old file is then lost if the writing fails half-way), as is
//    anything that is not a regular file (a device such as /dev/null, a pipe).
//    Any other failure to make the temporary file (a full disk, no free
//    inodes, a quota) leaves the target untouched: ok() is false and error()
//    says why.
//
// Usage: construct, check ok(), write the whole content to path() (already
// created, empty; open it by that name), close it, then commit(). Destroying
// an uncommitted ReplacingFile removes its temporary file.

#include <string>

namespace phonara {

class ReplacingFile {
public:
    // Prepares to replace `target`; ok() tells whether a file to write exists.
    explicit ReplacingFile(const std::string& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool ok() const { return !path_.empty(); }
    // The file to write: the temporary file (for an unnamed one, a name under
    // /proc/self/fd that opens it), or the target itself in place.
    const std::string& path() const { return path_; }
    bool inPlace() const { return inPlace_; }
    // The file that gets the content (the target with its links followed).
    const std::string& realTarget() const { return real_; }
    // Why the file to write could not be made (an errno value; 0 when ok()).
    // errno also holds it right after the constructor.
    int error() const { return error_; }

    // Flushes the written file to disk and puts it in place. False when the
    // flush fails (a full disk) or the rename is refused; the temporary file
    // is then removed and the target left as it was, and errno says why.
    bool commit();
    // After a failed commit: whether the content had reached the disk (then
    // the rename was refused) or not (the flush failed).
    bool flushed() const { return flushed_; }

    // For tests: makes every later ReplacingFile fail to make its temporary
    // file with this errno value (0: no more failures). EACCES is what a
    // folder refusing new files gives (permission bits refuse nothing to root).
    static void failNewFilesForTesting(int error);
    static void refuseNewFilesForTesting(bool refuse);
    // For tests: always a named temporary file, as where O_TMPFILE is missing.
    static void namedTemporariesForTesting(bool named);

private:
    std::string real_;
    std::string path_;
    // Held open while the temporary lives: the unnamed file itself, or the
    // named one under its lock.
    int fd_ = -1;
    bool unnamed_ = false;
    bool inPlace_ = false;
    bool committed_ = false;
    bool flushed_ = false;
    int error_ = 0;
};

}  // namespace phonara
