// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a file through the two writers that share the rules: the
// parameter file and the sound file.

#include "files/ReplacingFile.h"
#include "params/ParamFile.h"
#include "sound/SoundFile.h"
#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace phonara {
namespace {

namespace fs = std::filesystem;
using test::RecordingSink;
using test::ScratchDir;

struct Writer {
    const char* what;
    std::function<bool(const std::string&, std::vector<std::string>&)> write;
    std::size_t size;  // bytes of a complete result
};

std::vector<Writer> writers() {
    return {
        {"parameter file",
         [](const std::string& path, std::vector<std::string>& messages) {
             std::string reason;
             const bool ok = writeParamFile(SimParams(), path, reason);
             if (!ok) messages.push_back(reason);
             return ok;
         },
         paramFileText(SimParams()).size()},
        {"sound file",
         [](const std::string& path, std::vector<std::string>& messages) {
             RecordingSink sink;
             const bool ok = writeWav(Signal(std::vector<double>(100, 0.5), 20000), path, sink);
             messages = sink.messages;
             return ok;
         },
         44 + 200},
    };
}

class ReplacingFileTest : public ::testing::Test {
protected:
    ~ReplacingFileTest() override {
        ReplacingFile::refuseNewFilesForTesting(false);
        ReplacingFile::namedTemporariesForTesting(false);
        ::chmod(dir_.path().c_str(), 0755);
    }
    ScratchDir dir_;
};

TEST_F(ReplacingFileTest, NamesUpToTheLongestTheFolderTakes) {
    for (const Writer& w : writers()) {
        const std::string name = std::string(255 - 4, 'n') + ".out";
        std::vector<std::string> messages;
        EXPECT_TRUE(w.write(dir_ / name, messages)) << w.what;
        EXPECT_EQ(fs::file_size(dir_ / name), w.size) << w.what;
        EXPECT_EQ(dir_.entries(), std::vector<std::string>{name}) << w.what;
        fs::remove(dir_ / name);
    }
}

TEST_F(ReplacingFileTest, ALinkIsFollowedAndKept) {
    fs::create_directory(dir_ / "real");
    for (const Writer& w : writers()) {
        std::ofstream(dir_ / "real/target") << "old";
        fs::create_symlink("real/target", dir_ / "first");
        fs::create_symlink(dir_ / "first", dir_ / "second");  // two links deep, one absolute
        std::vector<std::string> messages;
        ASSERT_TRUE(w.write(dir_ / "second", messages)) << w.what;
        EXPECT_TRUE(fs::is_symlink(dir_ / "second")) << w.what;
        EXPECT_TRUE(fs::is_symlink(dir_ / "first")) << w.what;
        EXPECT_EQ(fs::file_size(dir_ / "real/target"), w.size) << w.what;
        EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"first", "real", "second"})) << w.what;
        fs::remove(dir_ / "first");
        fs::remove(dir_ / "second");
    }
}

TEST_F(ReplacingFileTest, ThePermissionsOfTheReplacedFileStay) {
    for (const Writer& w : writers()) {
        const std::string file = dir_ / "kept";
        std::ofstream(file) << "old";
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        std::vector<std::string> messages;
        ASSERT_TRUE(w.write(file, messages)) << w.what;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << w.what;
        EXPECT_EQ(st.st_uid, ::geteuid()) << w.what;
        EXPECT_EQ(fs::file_size(file), w.size) << w.what;
    }
}

TEST_F(ReplacingFileTest, AFolderRefusingNewFilesGetsTheFileRewrittenInPlace) {
    // Root is refused nothing by permission bits: the refusal is injected
    // there, and made real with the folder's bits otherwise.
    for (const Writer& w : writers()) {
        const std::string file = dir_ / "present";
        std::ofstream(file) << std::string(5000, 'x');
        ReplacingFile::refuseNewFilesForTesting(true);
        if (::geteuid() != 0) ::chmod(dir_.path().c_str(), 0555);
        std::vector<std::string> messages;
        EXPECT_TRUE(w.write(file, messages)) << w.what;
        EXPECT_EQ(fs::file_size(file), w.size) << w.what;
        // A new file cannot be made there.
        EXPECT_FALSE(w.write(dir_ / "absent", messages)) << w.what;
        EXPECT_FALSE(messages.empty()) << w.what;
        ReplacingFile::refuseNewFilesForTesting(false);
        ::chmod(dir_.path().c_str(), 0755);
        EXPECT_EQ(dir_.entries(), std::vector<std::string>{"present"}) << w.what;
        fs::remove(file);
    }
}

TEST_F(ReplacingFileTest, FailuresSayWhyAndLeaveNothingBehind) {
    std::ofstream(dir_ / "plain") << "a file, not a folder";
    const std::vector<std::string> par = {"Not a directory"};
    const std::string sound = "On n'a pas pu ouvrir le fichier " + (dir_ / "plain/x") + " pour écriture.";
    const auto all = writers();
    std::vector<std::string> messages;
    // A path through a regular file.
    EXPECT_FALSE(all[0].write(dir_ / "plain/x", messages));
    EXPECT_EQ(messages, par);
    EXPECT_FALSE(all[1].write(dir_ / "plain/x", messages));
    EXPECT_EQ(messages, std::vector<std::string>{sound});
    // A full disk: the device is written (never replaced) and the failure
    // shows when the data leaves the buffers, at the close.
    messages.clear();
    EXPECT_FALSE(all[0].write("/dev/full", messages));
    EXPECT_EQ(messages, std::vector<std::string>{"No space left on device"});
    EXPECT_FALSE(all[1].write("/dev/full", messages));
    EXPECT_EQ(messages, std::vector<std::string>{"On n'a pas pu écrire le signal."});
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"plain"});
}

std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Only a refusal by permission may rewrite the old file in place; any other
// failure to make the temporary file keeps it whole and says so.
TEST_F(ReplacingFileTest, OnlyAPermissionRefusalRewritesInPlace) {
    const struct {
        int error;
        bool inPlace;
    } cases[] = {{EACCES, true}, {EPERM, true}, {ENOSPC, false}, {EDQUOT, false}, {EROFS, false}, {EMFILE, false}};
    for (const auto& c : cases) {
        for (const Writer& w : writers()) {
            const std::string file = dir_ / "result";
            const std::string old(5000, 'x');
            std::ofstream(file) << old;
            ReplacingFile::failNewFilesForTesting(c.error);
            std::vector<std::string> messages;
            EXPECT_EQ(w.write(file, messages), c.inPlace) << w.what << " " << std::strerror(c.error);
            ReplacingFile::failNewFilesForTesting(0);
            if (c.inPlace) {
                EXPECT_EQ(fs::file_size(file), w.size) << w.what;
            } else {
                EXPECT_EQ(contentOf(file), old) << w.what << " " << std::strerror(c.error);
                EXPECT_FALSE(messages.empty()) << w.what;
            }
            {
                ReplacingFile::failNewFilesForTesting(c.error);
                ReplacingFile direct(file);
                ReplacingFile::failNewFilesForTesting(0);
                EXPECT_EQ(direct.ok(), c.inPlace);
                EXPECT_EQ(direct.error(), c.inPlace ? 0 : c.error);
            }
            EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result"});
            fs::remove(file);
        }
    }
}

// The same on a real filesystem out of inodes: a small tmpfs where the test
// may mount one (as root).
TEST_F(ReplacingFileTest, AFilesystemWithoutFreeInodesKeepsTheOldResult) {
    const fs::path mount = dir_.path() / "mnt";
    fs::create_directory(mount);
    if (::geteuid() != 0 || ::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=1m,nr_inodes=16") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here; the injected failures cover this";
    struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mount};
    std::vector<std::string> olds;
    for (const Writer& w : writers()) {
        const std::string file = (mount / w.what).string();
        std::ofstream(file) << std::string(3000, 'v');
    }
    for (int i = 0;; ++i) {
        const int fd = ::open((mount / ("fill" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC);
            break;
        }
        ::close(fd);
    }
    for (const Writer& w : writers()) {
        const std::string file = (mount / w.what).string();
        std::vector<std::string> messages;
        EXPECT_FALSE(w.write(file, messages)) << w.what;
        EXPECT_FALSE(messages.empty()) << w.what;
        EXPECT_EQ(contentOf(file), std::string(3000, 'v')) << w.what;
    }
    errno = 0;
    ReplacingFile direct((mount / "sound file").string());
    EXPECT_FALSE(direct.ok());
    EXPECT_EQ(direct.error(), ENOSPC);
}

// A save killed with SIGKILL half-way: `named` forces a named temporary file,
// as where the filesystem has no unnamed ones. Returns the child's status.
int killedSave(const std::string& target, bool named, int holdPipe = -1) {
    const pid_t child = ::fork();
    if (child == 0) {
        ReplacingFile::namedTemporariesForTesting(named);
        ReplacingFile replacing(target);
        if (!replacing.ok()) ::_exit(3);
        std::FILE* out = std::fopen(replacing.path().c_str(), "wb");
        if (out == nullptr) ::_exit(4);
        std::fputs("half a result", out);
        std::fflush(out);
        if (holdPipe >= 0) {
            // Tell the parent the file exists, then wait, holding it, until killed.
            const char ready = 'r';
            [[maybe_unused]] const auto sent = ::write(holdPipe, &ready, 1);
            for (;;) ::pause();
        }
        ::raise(SIGKILL);
        ::_exit(5);
    }
    int status = 0;
    if (holdPipe < 0) ::waitpid(child, &status, 0);
    return holdPipe < 0 ? status : child;
}

void ageEverything(const fs::path& folder) {
    const struct timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    for (const auto& entry : fs::directory_iterator(folder)) ::utimensat(AT_FDCWD, entry.path().c_str(), old, AT_SYMLINK_NOFOLLOW);
}

TEST_F(ReplacingFileTest, AKilledSaveLeavesNothingThatOutlivesIt) {
    std::ofstream(dir_ / "result") << "old";
    // Unnamed while written: nothing to see after the kill.
    const int status = killedSave(dir_ / "result", false);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result"});
    EXPECT_EQ(contentOf(dir_ / "result"), "old");

    // Named: the next save in that folder (from a process that has not saved
    // there yet) removes what was left, once it is old enough and held by nobody.
    const fs::path killed = dir_.path() / "killed";
    fs::create_directory(killed);
    std::ofstream(killed / "result") << "old";
    killedSave((killed / "result").string(), true);
    ASSERT_EQ(entriesOf(killed).size(), 2u);
    ageEverything(killed);
    // Files that only look alike are left alone.
    std::ofstream(killed / ".phonara-ABCDEFGH") << "not ours";
    std::ofstream(killed / ".phonara-abc") << "not ours";
    std::vector<std::string> messages;
    ASSERT_TRUE(writers()[0].write((killed / "other.par").string(), messages));
    EXPECT_EQ(entriesOf(killed),
              (std::vector<std::string>{".phonara-ABCDEFGH", ".phonara-abc", "other.par", "result"}));
    EXPECT_EQ(contentOf((killed / "result").string()), "old");

    // A save still running holds its file: never removed, however old.
    const fs::path living = dir_.path() / "living";
    fs::create_directory(living);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t saver = killedSave((living / "result").string(), true, ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ageEverything(living);
    ASSERT_TRUE(writers()[0].write((living / "other.par").string(), messages));
    EXPECT_EQ(entriesOf(living).size(), 2u);
    ::kill(saver, SIGKILL);
    ::waitpid(saver, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace phonara
