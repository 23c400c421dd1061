// SPDX-License-Identifier: GPL-3.0-or-later
// phonara-sim's fresh noise, provenance manifest, resume, input lists and
// shards: the real executable on WAV files made by sox, its manifest read
// back and its digests checked against sha256sum.

#include "cli/CliOptions.h"
#include "cli/Manifest.h"
#include "cli/NoiseSeed.h"
#include "cli/ParamSetting.h"
#include "params/ParamFile.h"
#include "tests/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>

namespace phonara {
namespace {

namespace fs = std::filesystem;

// Shell words and whole files, as the sound tests have them.
std::string quote(const std::string& s) { return test::shellQuote(s); }
std::string slurp(const fs::path& path) { return test::slurp(path.string()); }

// The digest as sha256sum computes it, independently of the program's own code.
std::string sha256sum(const fs::path& path) {
    std::string command = "sha256sum < " + quote(path.string());
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char hex[65] = {};
    if (pipe == nullptr) return {};
    const std::size_t n = std::fread(hex, 1, 64, pipe);
    ::pclose(pipe);
    return std::string(hex, n);
}

TEST(BatchOptions, ReadsTheBatchOptionsAndRefusesBadOnes) {
    std::string error;
    auto options = CliOptions::parse({"--noise", "fresh", "--manifest=m.csv", "--resume", "--files-from", "-",
                                      "--shard", "2/5"},
                                     error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->noise, "fresh");
    EXPECT_EQ(*options->manifest, "m.csv");
    EXPECT_TRUE(options->resume);
    EXPECT_EQ(*options->filesFrom, "-");
    EXPECT_EQ(options->shardIndex, 2u);
    EXPECT_EQ(options->shardCount, 5u);
    EXPECT_TRUE(options->inputs.empty());

    const std::vector<std::vector<std::string>> refused = {
        {"--noise", "warm", "x.wav"}, {"--shard", "0/2", "x.wav"}, {"--shard", "3/2", "x.wav"},
        {"--shard", "1", "x.wav"},    {"--shard", "1/0", "x.wav"}, {"--resume", "x.wav"},
        {"--manifest=", "x.wav"},     {"--resume=1", "--manifest", "m.csv", "x.wav"},
    };
    for (const auto& args : refused) {
        EXPECT_FALSE(CliOptions::parse(args, error)) << args[0] << " " << args[1];
        EXPECT_FALSE(error.empty());
    }
}

TEST(FreshSeed, StaysInRangeAndDependsOnBothContentAndBaseSeed) {
    std::set<std::int32_t> seen;
    for (std::int32_t base : {1, 2, 12345, kMaxSeed}) {
        for (int fill : {0, 1, 255}) {
            Sha256Digest digest;
            digest.fill(static_cast<std::uint8_t>(fill));
            const std::int32_t seed = freshSeed(base, digest);
            EXPECT_GE(seed, kMinSeed);
            EXPECT_LE(seed, kMaxSeed);
            seen.insert(seed);
        }
    }
    EXPECT_EQ(seen.size(), 12u);
}

// A set sent to another process as settings comes back exactly, also when
// its fMax lies below the bound EAS gives it or below fMin.
TEST(ParamRebuilding, GivesBackEverySetExactly) {
    std::vector<SimParams> sets(5);
    sets[1].n_chan_ci.set(20);
    sets[1].n_inserted_ch.set(15);
    sets[1].n_on.set(4);
    sets[1].rate.set(1234.5678901);
    sets[1].interact_decay.set(0.0001);
    sets[2].fMax.set(900);
    sets[2].cutoff_freq.set(1500);  // raises fMax to 1500
    sets[2].fMax.set(1000);         // EAS off: only fMin bounds it
    sets[2].eas.set(true);          // now below cutoff_freq
    sets[3].eas.set(true);
    sets[3].cutoff_freq.set(500);
    sets[3].fMax.set(600);
    sets[3].fMin.set(700);  // raises fMax... to 700 only if allowed
    sets[3].fMax.set(550);  // below fMin, above cutoff_freq
    sets[4].synchronization.set(0.1);
    sets[4].freq_shift.set(true);
    sets[4].envelopeDetection.set(1);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        SimParams rebuilt;
        for (const auto& [key, value] : rebuildingSettings(sets[i])) {
            std::string error;
            EXPECT_TRUE(applyParamNumber(rebuilt, key, value, error)) << i << " " << key << ": " << error;
        }
        for (const char* key : kParamKeys)
            EXPECT_EQ(exactParamText(rebuilt, key), exactParamText(sets[i], key)) << i << " " << key;
    }
    EXPECT_EQ(exactParamText(sets[1], "rate"), "1234.5678901");
    EXPECT_LT(sets[2].fMax.get(), sets[2].cutoff_freq.get());
    EXPECT_LT(sets[3].fMax.get(), sets[3].fMin.get());
}

class BatchProvenance : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("phonara-batch-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    int run(const std::string& args, std::string* err = nullptr) const {
        const fs::path errFile = dir_ / "stderr.txt";
        const std::string command =
            std::string(PHONARA_SIM) + " -q " + args + " >/dev/null 2>" + quote(errFile.string());
        const int raw = std::system(command.c_str());
        if (err) *err = slurp(errFile);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    fs::path makeSound(const std::string& name,
                       const std::string& synth = "-r 16000 -b 16 -c 1 {} synth 0.3 sine 200-900 sine 1300") {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::string args = synth;
        args.replace(args.find("{}"), 2, quote(path.string()));
        EXPECT_EQ(std::system(("sox -n " + args + " 2>/dev/null").c_str()), 0);
        return path;
    }

    // The same samples as `source` in another file: a chunk the reader skips
    // is appended, so only the file's content (and so its digest) differs.
    fs::path sameSamplesOtherBytes(const fs::path& source, const std::string& name) {
        std::string bytes = slurp(source);
        bytes += std::string("junk\4\0\0\0note", 12);
        const std::uint32_t riffSize = static_cast<std::uint32_t>(bytes.size() - 8);
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(riffSize >> (8 * i));
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::vector<ManifestRow> rows(const fs::path& manifest) const {
        std::vector<ManifestRow> read;
        std::string error;
        EXPECT_TRUE(Manifest(manifest.string()).read(read, error)) << error;
        return read;
    }

    fs::path dir_;
};

TEST_F(BatchProvenance, FreshNoiseDependsOnTheContentOnly) {
    const fs::path a = makeSound("a.wav");
    const fs::path b = makeSound("b.wav", "-r 22050 -b 16 -c 2 {} synth 0.3 sine 300 sine 2500");
    const fs::path c = makeSound("c.wav", "-r 20000 -b 16 -c 1 {} synth 0.3 pinknoise");
    fs::create_directories(dir_ / "renamed");
    fs::copy_file(a, dir_ / "renamed" / "autre.wav");
    const fs::path twin = sameSamplesOtherBytes(c, "twin.wav");
    for (const char* d : {"one", "two", "frozen", "default"}) fs::create_directory(dir_ / d);
    const std::string abc = quote(a.string()) + " " + quote(b.string()) + " " + quote(c.string());

    ASSERT_EQ(run("--noise fresh -j 1 -o " + quote((dir_ / "one").string()) + " " + abc + " " + quote(twin.string())),
              0);
    ASSERT_EQ(run("--noise fresh -j 2 -o " + quote((dir_ / "two").string()) + " " + quote(twin.string()) + " " +
                  quote(c.string()) + " " + quote(b.string()) + " " + quote((dir_ / "renamed" / "autre.wav").string())),
              0);
    // Same content, whatever the name, folder, order or number of jobs.
    for (const char* name : {"b_cis0.wav", "c_cis0.wav", "twin_cis0.wav"})
        EXPECT_EQ(slurp(dir_ / "one" / name), slurp(dir_ / "two" / name)) << name;
    EXPECT_EQ(slurp(dir_ / "one" / "a_cis0.wav"), slurp(dir_ / "two" / "autre_cis0.wav"));
    // The same samples in two different files get different noise.
    EXPECT_NE(slurp(dir_ / "one" / "c_cis0.wav"), slurp(dir_ / "one" / "twin_cis0.wav"));

    // Frozen noise is the default and gives today's results: the same noise
    // for the same samples.
    ASSERT_EQ(run("--noise frozen -o " + quote((dir_ / "frozen").string()) + " " + quote(c.string()) + " " +
                  quote(twin.string())),
              0);
    ASSERT_EQ(run("-o " + quote((dir_ / "default").string()) + " " + quote(c.string())), 0);
    EXPECT_EQ(slurp(dir_ / "frozen" / "c_cis0.wav"), slurp(dir_ / "frozen" / "twin_cis0.wav"));
    EXPECT_EQ(slurp(dir_ / "frozen" / "c_cis0.wav"), slurp(dir_ / "default" / "c_cis0.wav"));
    EXPECT_NE(slurp(dir_ / "frozen" / "c_cis0.wav"), slurp(dir_ / "one" / "c_cis0.wav"));
}

TEST_F(BatchProvenance, ManifestRowsDescribeEveryInputAndItsFiles) {
    const fs::path a = makeSound("a,\"b\".wav");  // a name CSV must quote
    const fs::path notSound = dir_ / "notes.wav";
    std::ofstream(notSound) << "not a sound";
    const fs::path manifest = dir_ / "m.csv";
    fs::create_directory(dir_ / "out");
    std::string err;
    EXPECT_EQ(run("--noise fresh --seed 42 --set n_chan_ci=8 --set rate=1234.5678901 --manifest " +
                      quote(manifest.string()) + " -o " + quote((dir_ / "out").string()) + " " + quote(a.string()) +
                      " " + quote(notSound.string()),
                  &err),
              1);

    const std::string text = slurp(manifest);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), Manifest::csvLine(Manifest::columns()));
    const std::vector<ManifestRow> read = rows(manifest);
    ASSERT_EQ(read.size(), 2u);
    const ManifestRow& done = read[0].status == "done" ? read[0] : read[1];
    const ManifestRow& failed = read[0].status == "done" ? read[1] : read[0];

    EXPECT_EQ(done.input, a.string());
    EXPECT_EQ(done.inputSha256, sha256sum(a));
    EXPECT_EQ(done.output, (dir_ / "out" / "a,\"b\"_cis0.wav").string());
    EXPECT_EQ(done.paramFile, (dir_ / "out" / "a,\"b\"_cis0.par").string());
    EXPECT_EQ(done.outputSha256, sha256sum(done.output));
    EXPECT_EQ(done.message, "");
    EXPECT_EQ(done.noise, "fresh");
    EXPECT_EQ(done.baseSeed, "42");
    EXPECT_EQ(done.seed, std::to_string(freshSeed(42, *digestFromHex(done.inputSha256))));
    EXPECT_EQ(done.params[0], "1234.5678901");  // exact, where the .par keeps 1234.57
    EXPECT_EQ(done.params[4], "8");
    EXPECT_EQ(done.params[5], "8");
    EXPECT_EQ(done.durationSeconds, "0.3");
    EXPECT_FALSE(done.version.empty());
    EXPECT_GE(std::stod(done.processingSeconds), 0.0);

    EXPECT_EQ(failed.input, notSound.string());
    EXPECT_EQ(failed.inputSha256, sha256sum(notSound));
    EXPECT_EQ(failed.outputSha256, "");
    EXPECT_EQ(failed.seed, "");
    EXPECT_NE(failed.message.find("On n'a pas pu ouvrir le fichier"), std::string::npos) << failed.message;

    // A file that is not a manifest is never appended to.
    const fs::path foreign = dir_ / "foreign.csv";
    std::ofstream(foreign) << "name,size\nx,1\n";
    EXPECT_EQ(run("--resume --manifest " + quote(foreign.string()) + " " + quote(a.string()), &err), 2);
    EXPECT_NE(err.find("n'est pas un manifeste"), std::string::npos) << err;
    EXPECT_EQ(slurp(foreign), "name,size\nx,1\n");
}

TEST_F(BatchProvenance, AKilledBatchResumesWithoutRedoingFinishedFiles) {
    std::vector<fs::path> inputs;
    std::string list;
    for (int i = 0; i < 12; ++i) {
        inputs.push_back(makeSound("in/s" + std::to_string(i) + ".wav",
                                   "-r 44100 -b 16 -c 2 {} synth 1.5 sine " + std::to_string(200 + 50 * i) +
                                       "-1500 pinknoise"));
        list += inputs.back().string() + "\n";
    }
    std::ofstream(dir_ / "list.txt") << list;
    for (const char* d : {"out", "clean"}) fs::create_directory(dir_ / d);
    const fs::path manifest = dir_ / "m.csv";
    const std::string common = "--noise fresh --files-from " + quote((dir_ / "list.txt").string()) + " ";

    // Started in the background and killed as soon as some rows are there.
    const std::string command = std::string(PHONARA_SIM) + " -q -j 1 " + common + "--manifest " +
                                quote(manifest.string()) + " -o " + quote((dir_ / "out").string());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (rows(manifest).size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::vector<ManifestRow> before = rows(manifest);
    ASSERT_GE(before.size(), 2u);
    std::map<std::string, fs::file_time_type> finished;
    for (const ManifestRow& row : before) {
        EXPECT_EQ(row.status, "done");
        finished[row.output] = fs::last_write_time(row.output);
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later mtime for anything rewritten
    ASSERT_EQ(run(common + "--resume --manifest " + quote(manifest.string()) + " -o " + quote((dir_ / "out").string())),
              0);
    const std::vector<ManifestRow> after = rows(manifest);
    // One row per input: the finished ones were neither redone nor recorded again.
    ASSERT_EQ(after.size(), inputs.size());
    std::set<std::string> recorded;
    for (const ManifestRow& row : after) recorded.insert(row.input);
    EXPECT_EQ(recorded.size(), inputs.size());
    for (const auto& [output, time] : finished) EXPECT_EQ(fs::last_write_time(output), time) << output;

    // And the results are those of an uninterrupted batch.
    ASSERT_EQ(run(common + "-o " + quote((dir_ / "clean").string())), 0);
    for (const fs::path& input : inputs) {
        const std::string name = input.stem().string() + "_cis0.wav";
        EXPECT_EQ(slurp(dir_ / "out" / name), slurp(dir_ / "clean" / name)) << name;
    }

    // A damaged result is redone; other settings redo everything.
    std::ofstream(dir_ / "out" / "s0_cis0.wav", std::ios::app) << "x";
    ASSERT_EQ(run(common + "--resume --manifest " + quote(manifest.string()) + " -o " + quote((dir_ / "out").string())),
              0);
    EXPECT_EQ(rows(manifest).size(), inputs.size() + 1);
    EXPECT_EQ(slurp(dir_ / "out" / "s0_cis0.wav"), slurp(dir_ / "clean" / "s0_cis0.wav"));
    ASSERT_EQ(run(common + "--seed 2 --resume --manifest " + quote(manifest.string()) + " -o " +
                  quote((dir_ / "out").string())),
              0);
    EXPECT_EQ(rows(manifest).size(), 2 * inputs.size() + 1);
}

TEST_F(BatchProvenance, ShardsSplitTheListAndShareOneManifest) {
    std::string list;
    std::vector<fs::path> inputs;
    for (int i = 0; i < 15; ++i) {
        inputs.push_back(makeSound("in/s" + std::to_string(i) + ".wav",
                                   "-r 20000 -b 16 -c 1 {} synth 0.2 sine " + std::to_string(300 + 40 * i)));
        list += inputs.back().string() + (i % 4 == 0 ? "\r\n\n" : "\n");  // CR LF and blank lines too
    }
    std::ofstream(dir_ / "list.txt") << list;
    fs::create_directory(dir_ / "out");
    const fs::path manifest = dir_ / "m.csv";

    // Three shards at once, two of them with two threads, one reading its list on standard input.
    const std::string tail = " --manifest " + quote(manifest.string()) + " -o " + quote((dir_ / "out").string());
    const std::string sim = std::string(PHONARA_SIM) + " -q ";
    const std::string command =
        "(" + sim + "-j 2 --shard 1/3 --files-from " + quote((dir_ / "list.txt").string()) + tail + " & " + sim +
        "-j 2 --shard 2/3 --files-from " + quote((dir_ / "list.txt").string()) + tail + " & " + sim +
        "--shard 3/3 --files-from - " + tail + " < " + quote((dir_ / "list.txt").string()) + " & wait)";
    ASSERT_EQ(std::system(command.c_str()), 0);

    const std::string text = slurp(manifest);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16);  // one header, then whole rows
    EXPECT_EQ(text.find("input,", 1), std::string::npos);
    std::set<std::string> recorded;
    for (const ManifestRow& row : rows(manifest)) {
        EXPECT_EQ(row.status, "done") << row.input;
        EXPECT_EQ(row.outputSha256, sha256sum(row.output)) << row.input;
        recorded.insert(row.input);
    }
    EXPECT_EQ(recorded.size(), inputs.size());

    // Shard 2/3 is the 2nd, 5th, 8th... input.
    fs::create_directory(dir_ / "two");
    ASSERT_EQ(run("--shard 2/3 --files-from " + quote((dir_ / "list.txt").string()) + " -o " +
                  quote((dir_ / "two").string())),
              0);
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir_ / "two"))
        if (entry.path().extension() == ".wav") written.insert(entry.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"s1_cis0.wav", "s4_cis0.wav", "s7_cis0.wav", "s10_cis0.wav",
                                              "s13_cis0.wav"}));
    EXPECT_EQ(run("--files-from " + quote((dir_ / "absent.txt").string())), 2);
}

}  // namespace
}  // namespace phonara
