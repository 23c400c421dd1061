// SPDX-License-Identifier: GPL-3.0-or-later
// phonara-sim's fresh noise, provenance manifest, resume, input lists and
// shards: the real executable on WAV files made by sox, its manifest read
// back and its digests checked against sha256sum.

#include "cli/CliOptions.h"
#include "batch/Manifest.h"
#include "batch/NoiseSeed.h"
#include "batch/OutputClaim.h"
#include "params/ParamFile.h"
#include "tests/cli/PhonaraSimFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace phonara {
namespace {

namespace fs = std::filesystem;

// Shell words and whole files, as the sound tests have them.
std::string quote(const std::string& s) { return test::shellQuote(s); }
// The whole file as a string, so results can be compared byte for byte.
std::string slurp(const fs::path& path) { return test::slurp(path.string()); }

// The digest as sha256sum computes it, independently of the program's own code.
std::string sha256sum(const fs::path& path) {
    // Reading from standard input makes sha256sum print the digest then "  -"; taking exactly 64
    // characters keeps only the hex digest.
    std::string command = "sha256sum < " + quote(path.string());
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char hex[65] = {};
    // If the pipe cannot be opened the digest is an empty string.
    if (pipe == nullptr) return {};
    const std::size_t n = std::fread(hex, 1, 64, pipe);
    ::pclose(pipe);
    // n falls short of 64 only when sha256sum printed less than a digest.
    return std::string(hex, n);
}

// A full set of batch options parsed without running anything: "2/5" is shard 2 of 5, and with
// --files-from "-" no input argument is required.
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

    // Each must be refused with a message: an unknown noise mode, shard index 0 or above the
    // count, a shard without a slash, a count of 0, --resume without --manifest, an empty manifest
    // name, and --resume given a value.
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

class BatchProvenance : public test::PhonaraSimFixture {
protected:
    // phonara-sim -q: the exit status, its errors in `err` when asked.
    int run(const std::string& args, std::string* err = nullptr) const {
        // -q is always prepended; the status is returned and standard error is handed over only
        // when asked for.
        test::SimRun r = sim("-q " + args);
        if (err) *err = std::move(r.err);
        return r.status;
    }

    // Generates a WAV with sox: the synth string's "{}" is replaced by the quoted path, so any
    // custom string must contain it. The default is 0.3 s of mono 16-bit sound at 16 kHz. Parent
    // folders are created first, so names like "in/s0.wav" work.
    fs::path makeSound(const std::string& name,
                       const std::string& synth = "-r 16000 -b 16 -c 1 {} synth 0.3 sine 200-900 sine 1300") {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::string args = synth;
        // If "{}" is absent, find returns npos and replace throws std::out_of_range.
        args.replace(args.find("{}"), 2, quote(path.string()));
        // sox's messages are discarded; a failed generation shows only as a nonzero status.
        EXPECT_EQ(std::system(("sox -n " + args + " 2>/dev/null").c_str()), 0);
        return path;
    }

    // The same samples as `source` in another file: a chunk the reader skips
    // is appended, so only the file's content (and so its digest) differs.
    fs::path sameSamplesOtherBytes(const fs::path& source, const std::string& name) {
        std::string bytes = slurp(source);
        bytes += std::string("junk\4\0\0\0note", 12);
        // The RIFF size field in bytes 4 to 7 counts the whole file minus its first 8 bytes, so it
        // is rewritten little-endian for the longer file. Example: a 1000-byte file gets 992.
        const std::uint32_t riffSize = static_cast<std::uint32_t>(bytes.size() - 8);
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(riffSize >> (8 * i));
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Rows through the program's own manifest reader; a failed read is reported as a test failure,
    // and the vector is still returned.
    std::vector<ManifestRow> rows(const fs::path& manifest) const {
        std::vector<ManifestRow> read;
        std::string error;
        EXPECT_TRUE(Manifest(manifest.string()).read(read, error)) << error;
        return read;
    }
};

// Fresh noise is seeded from the content: results agree across names, folders, order and -j, but
// the same samples stored as different bytes (twin) get different noise. Frozen noise, the
// default, gives c and twin the same result.
TEST_F(BatchProvenance, FreshNoiseDependsOnTheContentOnly) {
    const fs::path a = makeSound("a.wav");
    const fs::path b = makeSound("b.wav", "-r 22050 -b 16 -c 2 {} synth 0.3 sine 300 sine 2500");
    const fs::path c = makeSound("c.wav", "-r 20000 -b 16 -c 1 {} synth 0.3 pinknoise");
    fs::create_directories(dir_ / "renamed");
    // A byte-identical copy under another name and folder, whose result must match a's.
    fs::copy_file(a, dir_ / "renamed" / "autre.wav");
    const fs::path twin = sameSamplesOtherBytes(c, "twin.wav");
    for (const char* d : {"one", "two", "frozen", "default"}) fs::create_directory(dir_ / d);
    const std::string abc = quote(a.string()) + " " + quote(b.string()) + " " + quote(c.string());

    ASSERT_EQ(run("--noise fresh -j 1 -o " + quote((dir_ / "one").string()) + " " + abc + " " + quote(twin.string())),
              0);
    // The second batch lists another subset in another order, with two jobs and the renamed copy.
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
    // Frozen and fresh noise give different results for the same input.
    EXPECT_NE(slurp(dir_ / "frozen" / "c_cis0.wav"), slurp(dir_ / "one" / "c_cis0.wav"));
}

// One sound and one file that is not audio: the batch exits 1 and still writes one row for each.
TEST_F(BatchProvenance, ManifestRowsDescribeEveryInputAndItsFiles) {
    // The comma and quotes in the name force CSV quoting, both in the row and in the result names.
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
    // The first line must be exactly the header built from Manifest::columns().
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), Manifest::csvLine(Manifest::columns()));
    const std::vector<ManifestRow> read = rows(manifest);
    ASSERT_EQ(read.size(), 2u);
    // The two rows can come in either order, so they are told apart by status.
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
    // The seed is freshSeed of the base seed 42 and the input's content digest, so it can be
    // recomputed from the row alone.
    EXPECT_EQ(done.seed, std::to_string(freshSeed(42, *digestFromHex(done.inputSha256))));
    // params 4 and 5 both read 8 after --set n_chan_ci=8.
    EXPECT_EQ(done.params[0], "1234.5678901");  // exact, where the .par keeps 1234.57
    EXPECT_EQ(done.params[4], "8");
    EXPECT_EQ(done.params[5], "8");
    EXPECT_EQ(done.durationSeconds, "0.3");
    EXPECT_FALSE(done.version.empty());
    // Timing varies, so only a non-negative number is required.
    EXPECT_GE(std::stod(done.processingSeconds), 0.0);

    EXPECT_EQ(failed.input, notSound.string());
    EXPECT_EQ(failed.inputSha256, sha256sum(notSound));
    EXPECT_EQ(failed.outputSha256, "");
    EXPECT_EQ(failed.seed, "");
    // The failed row keeps the reader's message, with no output digest and no seed.
    EXPECT_NE(failed.message.find("On n'a pas pu ouvrir le fichier"), std::string::npos) << failed.message;

    // A file that is not a manifest is never appended to.
    const fs::path foreign = dir_ / "foreign.csv";
    std::ofstream(foreign) << "name,size\nx,1\n";
    // Resuming with a CSV whose header is not the manifest's is refused with status 2, and the
    // file stays byte for byte as it was.
    EXPECT_EQ(run("--resume --manifest " + quote(foreign.string()) + " " + quote(a.string()), &err), 2);
    EXPECT_NE(err.find("n'est pas un manifeste"), std::string::npos) << err;
    EXPECT_EQ(slurp(foreign), "name,size\nx,1\n");
}

// Twelve 1.5 s stereo files are run one job at a time and killed once two rows exist; a resume
// must finish the rest without touching finished results, match an uninterrupted batch, redo a
// damaged result, and redo everything under another seed.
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
    // fork, then sh -c with "exec", so the child's pid becomes phonara-sim itself and SIGKILL
    // reaches the program rather than a shell.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 2 ms, for at most 60 s, until at least two rows can be read.
    while (rows(manifest).size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    const std::vector<ManifestRow> before = rows(manifest);
    ASSERT_GE(before.size(), 2u);
    std::map<std::string, fs::file_time_type> finished;
    for (const ManifestRow& row : before) {
        // A kill in the middle of a file must leave no row for it: every row present is done.
        EXPECT_EQ(row.status, "done");
        // Each finished result's modification time, checked after the resume.
        finished[row.output] = fs::last_write_time(row.output);
    }

    // The pause lets a rewrite show up as a later modification time.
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
    // The appended byte changes s0's digest, so only s0 is redone and one row added: 12 + 1 = 13.
    ASSERT_EQ(run(common + "--resume --manifest " + quote(manifest.string()) + " -o " + quote((dir_ / "out").string())),
              0);
    EXPECT_EQ(rows(manifest).size(), inputs.size() + 1);
    EXPECT_EQ(slurp(dir_ / "out" / "s0_cis0.wav"), slurp(dir_ / "clean" / "s0_cis0.wav"));
    ASSERT_EQ(run(common + "--seed 2 --resume --manifest " + quote(manifest.string()) + " -o " +
                  quote((dir_ / "out").string())),
              0);
    // No row has seed 2, so all twelve are redone: 2·12 + 1 = 25 rows.
    EXPECT_EQ(rows(manifest).size(), 2 * inputs.size() + 1);
}

// Fifteen inputs listed with CR LF endings and blank lines are split over three shards running at
// once on one manifest, which must end with one header and fifteen whole done rows.
TEST_F(BatchProvenance, ShardsSplitTheListAndShareOneManifest) {
    std::string list;
    std::vector<fs::path> inputs;
    for (int i = 0; i < 15; ++i) {
        inputs.push_back(makeSound("in/s" + std::to_string(i) + ".wav",
                                   "-r 20000 -b 16 -c 1 {} synth 0.2 sine " + std::to_string(300 + 40 * i)));
        // Inputs 0, 4, 8 and 12 end with "\r\n\n".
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
    // 16 line ends: one header plus 15 rows, so no two writers' rows were mixed into one line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 16);  // one header, then whole rows
    // The header appears only at the very start: no shard wrote a second one.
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
    // Shard k of n takes the k-th, (k+n)-th, (k+2n)-th... entries, blank lines not counted: with
    // 15 inputs, 2/3 takes s1, s4, s7, s10 and s13.
    ASSERT_EQ(run("--shard 2/3 --files-from " + quote((dir_ / "list.txt").string()) + " -o " +
                  quote((dir_ / "two").string())),
              0);
    std::set<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir_ / "two"))
        if (entry.path().extension() == ".wav") written.insert(entry.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string>{"s1_cis0.wav", "s4_cis0.wav", "s7_cis0.wav", "s10_cis0.wav",
                                              "s13_cis0.wav"}));
    // A list file that does not exist is refused with status 2.
    EXPECT_EQ(run("--files-from " + quote((dir_ / "absent.txt").string())), 2);
    // Not lists: read no further than the cap on a line.
    std::ofstream(dir_ / "long.txt") << std::string(70000, 'x') << "\n";
    // /dev/zero never ends a line and long.txt has a 70000-character line; both must be refused
    // with status 2.
    for (const std::string& notList : {std::string("/dev/zero"), (dir_ / "long.txt").string()}) {
        std::string err;
        EXPECT_EQ(run("--files-from " + quote(notList), &err), 2) << notList;
        EXPECT_NE(err.find("ce n'est pas une liste de fichiers"), std::string::npos) << err;
    }
}

// The summary line every batch ends with.
std::string summary(std::size_t simulated, std::size_t skipped, std::size_t failed) {
    // The French plural: "s" is added from 2 up, so 0 and 1 stay singular. Example: summary(0, 1,
    // 0) gives "Bilan : 0 simulée, 1 sautée (déjà faite), 0 en échec."
    const auto count = [](std::size_t n, const char* word) {
        return std::to_string(n) + " " + word + (n >= 2 ? "s" : "");
    };
    return "Bilan : " + count(simulated, "simulée") + ", " + count(skipped, "sautée") + " (déjà faite" +
           (skipped >= 2 ? "s" : "") + "), " + std::to_string(failed) + " en échec.";
}

// a/x.wav and b/x.wav both give out/x_cis0.wav. The collision is checked over the whole list, so
// both shards refuse with or without --force or --resume, and nothing is written, not even the
// manifest.
TEST_F(BatchProvenance, ResultNamesThatCollideAnywhereInTheListRefuseEveryShard) {
    const fs::path a = makeSound("corpus/a/x.wav");
    const fs::path b = makeSound("corpus/b/x.wav", "-r 16000 -b 16 -c 1 {} synth 0.3 sine 700");
    const fs::path other = makeSound("corpus/c/y.wav");
    std::ofstream(dir_ / "list.txt") << a.string() << "\n" << other.string() << "\n" << b.string() << "\n";
    fs::create_directory(dir_ / "out");
    const std::string tail = " --files-from " + quote((dir_ / "list.txt").string()) + " -o " +
                             quote((dir_ / "out").string()) + " --manifest " + quote((dir_ / "m.csv").string());
    // Shard 1/2 holds a and b, shard 2/2 only y: each refuses before anything runs.
    for (const char* shard : {"1/2", "2/2"}) {
        for (const char* mode : {"", "--force ", "--resume "}) {
            std::string err;
            EXPECT_EQ(run(std::string(mode) + "--shard " + shard + tail, &err), 2) << shard << " " << mode;
            // The message names both colliding inputs, joined by "et", in list order.
            EXPECT_NE(err.find(a.string() + " et " + b.string()), std::string::npos) << err;
        }
    }
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
    EXPECT_FALSE(fs::exists(dir_ / "m.csv"));
}

// An input that another input's result would replace is refused with status 2: the result given
// before or after its source, with two jobs, through a hard link, or as the .par written beside
// it; the existing file keeps its bytes.
TEST_F(BatchProvenance, AResultThatIsAnInputOfTheSameBatchIsRefused) {
    const fs::path a = makeSound("a.wav");
    const fs::path aResult = makeSound("a_cis0.wav", "-r 16000 -b 16 -c 1 {} synth 0.3 sine 700");
    fs::create_directory(dir_ / "in");
    fs::create_hard_link(aResult, dir_ / "in" / "linked.wav");
    const std::string before = slurp(aResult);
    const std::vector<std::string> batches = {
        // The first input's result is the second input, by name or through a link.
        "--force " + quote(a.string()) + " " + quote(aResult.string()),
        "--force -j 2 " + quote(aResult.string()) + " " + quote(a.string()),
        "--force " + quote(a.string()) + " " + quote((dir_ / "in" / "linked.wav").string()),
        // Its .par is an input.
        "--force " + quote(a.string()) + " " + quote((dir_ / "a_cis0.par").string()),
    };
    // The .par must exist before any run so that it can be an input.
    std::ofstream(dir_ / "a_cis0.par") << "rate = 1000\r\n";
    for (const std::string& args : batches) {
        std::string err;
        EXPECT_EQ(run(args, &err), 2) << args;
        EXPECT_NE(err.find("remplacerait l'entrée"), std::string::npos) << err;
        EXPECT_EQ(slurp(aResult), before);
    }
}

// Two real phonara-sim processes write results of the same names from
// different inputs into one folder at once, each with its own list. Whatever
// the timing, a result is never certified for bytes it does not hold: each
// done row's digest is the digest of its own input's result, and the last
// done row of each result is what is on disk.
TEST_F(BatchProvenance, TwoProcessesRacingOnOneFolderNeverBothCertifyOneResult) {
    // Six inputs with the same names in each list, 2 s long so the two processes overlap.
    constexpr int kFiles = 6;
    std::string listA, listB;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "s" + std::to_string(i) + ".wav";
        listA += makeSound("a/" + name, "-r 20000 -b 16 -c 1 {} synth 2 sine " + std::to_string(300 + 50 * i)).string() + "\n";
        listB += makeSound("b/" + name, "-r 20000 -b 16 -c 1 {} synth 2 sine " + std::to_string(900 + 50 * i)).string() + "\n";
    }
    std::ofstream(dir_ / "a.txt") << listA;
    std::ofstream(dir_ / "b.txt") << listB;
    for (const char* d : {"out", "refA", "refB"}) fs::create_directory(dir_ / d);
    // Reference results from separate runs, one per list, to check each certified digest against.
    ASSERT_EQ(run("--files-from " + quote((dir_ / "a.txt").string()) + " -o " + quote((dir_ / "refA").string())), 0);
    ASSERT_EQ(run("--files-from " + quote((dir_ / "b.txt").string()) + " -o " + quote((dir_ / "refB").string())), 0);

    const fs::path manifest = dir_ / "m.csv";
    const std::string sim = std::string(PHONARA_SIM) + " -q --force -j 2 --manifest " + quote(manifest.string()) +
                            " -o " + quote((dir_ / "out").string()) + " --files-from ";
    // Three rounds of both processes at once with --force; only that the shell ran is checked,
    // since either process may be refused a result.
    for (int round = 0; round < 3; ++round) {
        const std::string command = "(" + sim + quote((dir_ / "a.txt").string()) + " 2>/dev/null & " + sim +
                                    quote((dir_ / "b.txt").string()) + " 2>/dev/null & wait)";
        ASSERT_EQ(std::system(command.c_str()) != -1, true);
    }
    std::map<std::string, std::string> lastDone;
    for (const ManifestRow& row : rows(manifest)) {
        // A row that is not done must be one refused because the other process was writing that
        // result.
        if (row.status != "done") {
            EXPECT_NE(row.message.find("en cours d'écriture"), std::string::npos) << row.message;
            continue;
        }
        const fs::path input(row.input);
        const fs::path reference =
            dir_ / (input.parent_path().filename() == "a" ? "refA" : "refB") / (input.stem().string() + "_cis0.wav");
        EXPECT_EQ(row.outputSha256, sha256sum(reference)) << row.input;
        // Rows come in append order, so the map keeps the last done row for each result.
        lastDone[row.output] = row.outputSha256;
    }
    EXPECT_EQ(lastDone.size(), static_cast<std::size_t>(kFiles));
    // Each result on disk must hold the bytes its last done row certified.
    for (const auto& [output, digest] : lastDone) EXPECT_EQ(sha256sum(output), digest) << output;
}

// While the test holds an OutputClaim on the result, a forced run with seed 9 exits 1 and leaves
// the file alone; once the claim's scope ends, the same run succeeds and changes the bytes.
TEST_F(BatchProvenance, AResultClaimedByAnotherWriterIsLeftAlone) {
    const fs::path a = makeSound("a.wav");
    ASSERT_EQ(run(quote(a.string())), 0);
    const std::string before = slurp(dir_ / "a_cis0.wav");
    std::string err;
    {
        const OutputClaim claim((dir_ / "a_cis0.wav").string());
        // The first claim is held; a second claim on the same path reports it busy.
        ASSERT_TRUE(claim.held());
        EXPECT_TRUE(OutputClaim((dir_ / "a_cis0.wav").string()).busy());
        EXPECT_EQ(run("--force --seed 9 " + quote(a.string()), &err), 1);
    }
    EXPECT_NE(err.find("est en cours d'écriture"), std::string::npos) << err;
    EXPECT_EQ(slurp(dir_ / "a_cis0.wav"), before);
    // Released: the claim leaves nothing behind, and the next writer may go.
    EXPECT_EQ(run("--force --seed 9 " + quote(a.string())), 0);
    EXPECT_NE(slurp(dir_ / "a_cis0.wav"), before);
    // After release no file named with ".claim" is left in dir_.
    for (const auto& entry : fs::directory_iterator(dir_))
        EXPECT_EQ(entry.path().filename().string().find(".claim"), std::string::npos) << entry.path();
}

// Two lists that do not know each other, run one after the other into one
// folder with one manifest: resuming never replaces the other input's result.
TEST_F(BatchProvenance, ResumingLeavesAResultTheManifestGivesToAnotherInput) {
    // a/x.wav and b/x.wav share the result out/x_cis0.wav; once a's row is recorded, resuming with
    // b exits 1, names a, and leaves a's result.
    const fs::path a = makeSound("a/x.wav");
    const fs::path b = makeSound("b/x.wav", "-r 16000 -b 16 -c 1 {} synth 0.3 sine 700");
    fs::create_directory(dir_ / "out");
    const std::string tail = " --resume --manifest " + quote((dir_ / "m.csv").string()) + " -o " +
                             quote((dir_ / "out").string()) + " ";
    ASSERT_EQ(run(tail + quote(a.string())), 0);
    const std::string first = slurp(dir_ / "out" / "x_cis0.wav");
    std::string err;
    EXPECT_EQ(run(tail + quote(b.string()), &err), 1);
    EXPECT_NE(err.find("est le résultat de " + a.string()), std::string::npos) << err;
    EXPECT_EQ(slurp(dir_ / "out" / "x_cis0.wav"), first);
    // Still done for a, and replaced on request.
    EXPECT_EQ(run(tail + quote(a.string()), &err), 0);
    // Resuming a again skips it: 0 simulated, 1 skipped, 0 failed.
    EXPECT_NE(err.find(summary(0, 1, 0)), std::string::npos) << err;
    // --force replaces the result with b's.
    EXPECT_EQ(run("--force" + tail + quote(b.string())), 0);
    EXPECT_NE(slurp(dir_ / "out" / "x_cis0.wav"), first);
}

// A resume skips an input only when the settings and every recorded file match: two seeds share
// one manifest, a relative -o matches the absolute one, asking for a figure counts as a new
// setting, and an edited .par or figure is redone.
TEST_F(BatchProvenance, ResumeMatchesEverySettingAndEveryFileAndSaysWhatItDid) {
    const fs::path a = makeSound("in/a.wav");
    const fs::path b = makeSound("in/b.wav", "-r 16000 -b 16 -c 1 {} synth 0.3 sine 600");
    for (const char* d : {"one", "two"}) fs::create_directory(dir_ / d);
    const fs::path manifest = dir_ / "m.csv";
    const std::string inputs = " " + quote(a.string()) + " " + quote(b.string());
    const std::string m = " --resume --manifest " + quote(manifest.string());
    std::string err;

    // Two conditions share one manifest; each resumes without redoing anything.
    ASSERT_EQ(run("--seed 3" + m + " -o " + quote((dir_ / "one").string()) + inputs, &err), 0);
    EXPECT_NE(err.find(summary(2, 0, 0)), std::string::npos) << err;
    ASSERT_EQ(run("--seed 4" + m + " -o " + quote((dir_ / "two").string()) + inputs), 0);
    ASSERT_EQ(run("--seed 3" + m + " -o " + quote((dir_ / "one").string()) + inputs, &err), 0);
    EXPECT_NE(err.find(summary(0, 2, 0)), std::string::npos) << err;
    // The same folder named another way (relative to the working folder).
    const std::string relative = "cd " + quote(dir_.string()) + " && " + PHONARA_SIM + " -q --seed 3" + m +
                                 " -o one in/a.wav in/b.wav 2>" + quote((dir_ / "rel.txt").string());
    ASSERT_EQ(std::system(relative.c_str()), 0);
    EXPECT_NE(slurp(dir_ / "rel.txt").find(summary(0, 2, 0)), std::string::npos) << slurp(dir_ / "rel.txt");
    // Two seeds times two inputs: the relative run added no row.
    EXPECT_EQ(rows(manifest).size(), 4u);

    // A figure asked for now is a setting the earlier run did not have.
    ASSERT_EQ(run("--seed 3 --figure svg" + m + " -o " + quote((dir_ / "one").string()) + inputs, &err), 0);
    EXPECT_NE(err.find(summary(2, 0, 0)), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(dir_ / "one" / "a_cis0.svg"));
    const ManifestRow last = rows(manifest).back();
    // The row records the figure's path and the digests of the figure and of the .par alongside
    // the output's.
    EXPECT_EQ(last.figure, (dir_ / "one" / (fs::path(last.input).stem().string() + "_cis0.svg")).string());
    EXPECT_EQ(last.figureSha256, sha256sum(last.figure));
    EXPECT_EQ(last.parSha256, sha256sum(last.paramFile));

    // A changed .par or figure is redone, the rest skipped.
    std::ofstream(dir_ / "one" / "a_cis0.par", std::ios::app) << "\r\n";
    std::ofstream(dir_ / "one" / "b_cis0.svg", std::ios::app) << " ";
    // a's .par and b's figure were changed, so both inputs are redone.
    ASSERT_EQ(run("--seed 3 --figure svg" + m + " -o " + quote((dir_ / "one").string()) + inputs, &err), 0);
    EXPECT_NE(err.find(summary(2, 0, 0)), std::string::npos) << err;
    // The redone .par is exactly paramFileText of default parameters, with the appended line end
    // gone.
    EXPECT_EQ(slurp(dir_ / "one" / "a_cis0.par"), paramFileText(SimParams()));

    // A plain run says what it did too.
    EXPECT_EQ(run("-o " + quote((dir_ / "two").string()) + inputs, &err), 1);
    EXPECT_NE(err.find(summary(0, 0, 2)), std::string::npos) << err;
}

// Rows of a manifest with their build replaced, as another build of the
// program would have written them.
void rewriteBuild(const fs::path& manifest, const std::string& build) {
    // Reads every row, sets each one's build, then writes the header and rows back over the file.
    std::vector<ManifestRow> read;
    std::string error;
    ASSERT_TRUE(Manifest(manifest.string()).read(read, error)) << error;
    std::string text = Manifest::csvLine(Manifest::columns());
    for (ManifestRow& row : read) {
        row.build = build;
        text += Manifest::csvLine(Manifest::fields(row));
    }
    std::ofstream(manifest, std::ios::binary | std::ios::trunc) << text;
}

// A FLAC input: the row names the build and decoders beginning with "libsndfile-" and mentioning
// FLAC; resuming skips the input until the manifest's build differs from this one's.
TEST_F(BatchProvenance, TheManifestNamesTheBuildAndTheDecodersAndAnotherBuildIsNotResumed) {
    const fs::path a = makeSound("a.flac");
    const fs::path manifest = dir_ / "m.csv";
    ASSERT_EQ(run("--manifest " + quote(manifest.string()) + " " + quote(a.string())), 0);
    const ManifestRow row = rows(manifest).at(0);
    // A 40-digit commit, marked when the tree was changed, or "unknown" outside a checkout.
    EXPECT_TRUE(row.build == "unknown" || (row.build.size() >= 40 &&
                                           row.build.find_first_not_of("0123456789abcdef") >= 40))
        << row.build;
    EXPECT_NE(row.build, "1.0.0");
    EXPECT_EQ(row.decoders.rfind("libsndfile-", 0), 0u) << row.decoders;
    EXPECT_NE(row.decoders.find("FLAC"), std::string::npos) << row.decoders;

    std::string err;
    ASSERT_EQ(run("--resume --manifest " + quote(manifest.string()) + " " + quote(a.string()), &err), 0);
    EXPECT_NE(err.find(summary(0, 1, 0)), std::string::npos) << err;
    // Forty 'a's, shaped like a commit but not this build's, so the next resume must redo the
    // file.
    rewriteBuild(manifest, std::string(40, 'a'));
    ASSERT_EQ(run("--resume --manifest " + quote(manifest.string()) + " " + quote(a.string()), &err), 0);
    EXPECT_NE(err.find(summary(1, 0, 0)), std::string::npos) << err;
}

// A partial row without its line end is appended, once ending outside quotes and once inside an
// open quoted field; each following run must start its row on a new line, so the reader finds
// exactly three rows, all for a.
TEST_F(BatchProvenance, ARowAfterACutOffRowStartsOnItsOwnLine) {
    const fs::path a = makeSound("a.wav");
    const fs::path manifest = dir_ / "m.csv";
    ASSERT_EQ(run("--manifest " + quote(manifest.string()) + " " + quote(a.string())), 0);
    // A full disk cut the next row short, once outside and once inside a quoted field.
    for (const char* cut : {"x.wav,abc", "\"y,\"\"z"}) {
        std::ofstream(manifest, std::ios::app) << cut;
        ASSERT_EQ(run("--force --manifest " + quote(manifest.string()) + " " + quote(a.string())), 0);
    }
    const std::vector<ManifestRow> read = rows(manifest);
    ASSERT_EQ(read.size(), 3u);
    for (const ManifestRow& row : read) EXPECT_EQ(row.input, a.string());
}

// A FIFO and /dev/zero are refused as non-regular files instead of being read; the ordinary input
// is still processed and the run exits 1, both plainly and with --resume and fresh noise.
TEST_F(BatchProvenance, ANamedPipeOrADeviceIsRefusedNotWaitedOn) {
    const fs::path a = makeSound("a.wav");
    const fs::path pipe = dir_ / "pipe.wav";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Bounded by timeout(1), which stops a batch that would wait forever (status 124).
    for (const char* mode : {"", "--resume --noise fresh "}) {
        const fs::path errFile = dir_ / "err.txt";
        const std::string command = "timeout 60 " + std::string(PHONARA_SIM) + " -q " + mode + "--manifest " +
                                    quote((dir_ / "m.csv").string()) + " --force " + quote(pipe.string()) +
                                    " /dev/zero " + quote(a.string()) + " 2>" + quote(errFile.string());
        // timeout exits 124 if it has to stop the batch, which fails the status check.
        const int raw = std::system(command.c_str());
        // If the shell did not exit normally the status counts as -1.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << mode;
        const std::string err = slurp(errFile);
        EXPECT_NE(err.find("pipe.wav n'est pas un fichier ordinaire"), std::string::npos) << err;
        EXPECT_NE(err.find("/dev/zero n'est pas un fichier ordinaire"), std::string::npos) << err;
    }
    EXPECT_TRUE(fs::exists(dir_ / "a_cis0.wav"));
}

TEST_F(BatchProvenance, AnInputWithoutSamplesIsNeverADoneResult) {
    // A WAV header with an empty data chunk: nothing to hear.
    std::string header("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x80\x3e\0\0\x02\0\x10\0data\0\0\0\0", 44);
    std::ofstream(dir_ / "empty.wav", std::ios::binary) << header;
    std::string err;
    // The run exits 1, records one failed row, and writes no result.
    EXPECT_EQ(run("--manifest " + quote((dir_ / "m.csv").string()) + " " + quote((dir_ / "empty.wav").string()), &err),
              1);
    EXPECT_NE(err.find("ne contient aucun échantillon"), std::string::npos) << err;
    EXPECT_NE(err.find(summary(0, 0, 1)), std::string::npos) << err;
    EXPECT_EQ(rows(dir_ / "m.csv").at(0).status, "failed");
    EXPECT_FALSE(fs::exists(dir_ / "empty_cis0.wav"));
}

// Manifests refused with status 2 before any input is processed: no result is written and the 8
// MiB file of newlines keeps its size.
TEST_F(BatchProvenance, AFileThatIsNotAManifestIsRefusedWithoutReadingItAll) {
    const fs::path a = makeSound("a.wav");
    const fs::path feeds = dir_ / "feeds.csv";
    // 8 << 20 newlines: 8 MiB of empty lines and no header.
    std::ofstream(feeds, std::ios::binary) << std::string(8 << 20, '\n');
    const fs::path longLine = dir_ / "long.csv";
    {
        std::ofstream out(longLine, std::ios::binary);
        // A valid header followed by a 3 MiB line, longer than the 1 MiB cap the message names;
        // only a resume, which reads rows, gets that far.
        out << Manifest::csvLine(Manifest::columns()) << std::string(3 << 20, 'x') << "\n";
    }
    const fs::path old = dir_ / "old.csv";
    std::ofstream(old) << "input,input_sha256,output,par,output_sha256,status,message,seed,noise,base_seed,rate,fMin,"
                          "fMax,length_ci,n_chan_ci,n_inserted_ch,n_on,interact_decay,envelopeDetection,"
                          "synchronization,eas,cutoff_freq,freq_shift,version,duration_s,processing_s\n";
    // The columns before the ears file's digest was recorded.
    const fs::path beforeEars = dir_ / "before-ears.csv";
    {
        std::vector<std::string> columns = Manifest::columns();
        // Dropping the last column gives a header without ears_sha256, the last of
        // Manifest::columns().
        columns.pop_back();
        std::ofstream(beforeEars, std::ios::binary) << Manifest::csvLine(columns);
    }
    struct Case {
        fs::path path;
        std::string message;
        bool headerOnly;  // refused by a run that only appends, which reads no further than the header
    };
    const std::vector<Case> cases = {
        {"/dev/zero", "n'est pas un fichier ordinaire", true},
        {feeds, "n'est pas un manifeste de phonara-sim", true},
        {longLine, "ligne de plus de 1 Mio", false},
        {old, "version antérieure", true},
        {beforeEars, "sans la colonne ears_sha256", true},
        {dir_, "n'est pas un fichier ordinaire", true},
    };
    for (const auto& [path, message, headerOnly] : cases) {
        for (const char* mode : {"--resume ", ""}) {
            // The case that needs the rows read is tried with --resume only.
            if (!headerOnly && *mode == '\0') continue;
            std::string err;
            EXPECT_EQ(run(std::string(mode) + "--manifest " + quote(path.string()) + " " + quote(a.string()), &err), 2)
                << path << " " << mode;
            EXPECT_NE(err.find(message), std::string::npos) << path << ": " << err;
        }
    }
    EXPECT_FALSE(fs::exists(dir_ / "a_cis0.wav"));
    // The size is unchanged: nothing was appended.
    EXPECT_EQ(fs::file_size(feeds), std::uintmax_t{8} << 20);
}

}  // namespace
}  // namespace phonara
