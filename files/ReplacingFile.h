// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Replacing the content of a file so that a failed save never harms the file
// already there: the new content goes to a temporary file in the same folder,
// is flushed to disk, and is then renamed over the old one.
//
// The rules, shared by the parameter files and the sound files:
//  - a symbolic link is followed to the file it names (however many links
//    deep), so the link stays and the real file gets the new content;
//  - the temporary name is short and fixed in length (".phonara-" and a few
//    letters), so any target name the folder accepts can be saved;
//  - the replaced file's permission bits are kept, and its owner and group
//    where the process may set them; a new file gets 0666 less the umask;
//  - when the folder refuses new files but the target exists and can be
//    written, the content is written into the target itself (the old file is
//    then lost if the writing fails half-way), as is anything that is not a
//    regular file (a device such as /dev/null, a pipe).
//
// Usage: construct, check ok(), write the whole content to path() (already
// created, empty), close it, then commit(). Destroying an uncommitted
// ReplacingFile removes its temporary file.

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
    // The file to write: the temporary file, or the target itself in place.
    const std::string& path() const { return path_; }
    bool inPlace() const { return inPlace_; }
    // The file that gets the content (the target with its links followed).
    const std::string& realTarget() const { return real_; }

    // Flushes the written file to disk and puts it in place. False when the
    // flush fails (a full disk) or the rename is refused; the temporary file
    // is then removed and the target left as it was.
    bool commit();
    // After a failed commit: whether the content had reached the disk (then
    // the rename was refused) or not (the flush failed).
    bool flushed() const { return flushed_; }

    // For tests: makes every later ReplacingFile behave as if folders refused
    // new files (permission bits refuse nothing to root).
    static void refuseNewFilesForTesting(bool refuse);

private:
    std::string real_;
    std::string path_;
    bool inPlace_ = false;
    bool committed_ = false;
    bool flushed_ = false;
};

}  // namespace phonara
