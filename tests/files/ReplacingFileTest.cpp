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
#include <fstream>

#include <sys/stat.h>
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

}  // namespace
}  // namespace phonara
