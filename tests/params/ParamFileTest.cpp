// SPDX-License-Identifier: GPL-3.0-or-later
// Parameter files: the exact bytes written, how each kind of line reads, the
// "C" number format under a French locale, and a failed write that must leave
// the old file alone.

#include "params/ParamFile.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/resource.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace phonara {
namespace {

namespace fs = std::filesystem;

const std::string kDefaultFile =
    "rate = 1800\r\n"
    "fMin = 300\r\n"
    "fMax = 8500\r\n"
    "length_ci = 30\r\n"
    "n_chan_ci = 12\r\n"
    "n_inserted_ch = 12\r\n"
    "n_on = 12\r\n"
    "interact_decay = 2\r\n"
    "envelopeDetection = 0\r\n"
    "synchronization = 1\r\n"
    "eas = 0\r\n"
    "cutoff_freq = 2000\r\n"
    "freq_shift = 0\r\n";

std::vector<double> valuesOf(const SimParams& p) {
    return {p.rate.get(),         p.fMin.get(),         p.fMax.get(),
            p.length_ci.get(),    double(p.n_chan_ci.get()), double(p.n_inserted_ch.get()),
            double(p.n_on.get()), p.interact_decay.get(), double(p.envelopeDetection.get()),
            p.synchronization.get(), double(p.eas.get()),  p.cutoff_freq.get(),
            double(p.freq_shift.get())};
}

// In a child process: exits with 0 when the write reports failure.
void writeUnderFileSizeLimit(const std::string& file, rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::_Exit(writeParamFile(SimParams(), file) ? 1 : 0);
}

class ParamFileTest : public ::testing::Test {
protected:
    ParamFileTest() {
        std::random_device random;
        dir_ = fs::temp_directory_path() / ("phonara-par-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        fs::create_directories(dir_);
    }
    ~ParamFileTest() override {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string fileWith(const std::string& text, const std::string& name = "in.par") const {
        const std::string file = path(name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        return file;
    }

    SimParams readText(const std::string& text) const {
        const auto read = readParamFile(fileWith(text));
        EXPECT_TRUE(read.has_value());
        return read.value_or(SimParams());
    }

    std::vector<std::string> namesInFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path dir_;
};

TEST_F(ParamFileTest, WritesTheDefaultSetAsThirteenCrLfLines) {
    const std::string file = path("phonar.par");
    ASSERT_TRUE(writeParamFile(SimParams(), file));
    EXPECT_EQ(contents(file), kDefaultFile);
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"phonar.par"});  // no temporary file left
}

TEST_F(ParamFileTest, FormatsRealsWithSixSignificantDigits) {
    SimParams p;
    ASSERT_TRUE(p.interact_decay.set(0.0001));
    ASSERT_TRUE(p.synchronization.set(0.55));
    ASSERT_TRUE(p.rate.set(1234.5678));
    ASSERT_TRUE(p.fMin.set(333.3333333));
    ASSERT_TRUE(p.length_ci.set(22.5));
    ASSERT_TRUE(p.fMax.set(9999.996));  // rounds up to five digits
    ASSERT_TRUE(p.n_chan_ci.set(40));
    ASSERT_TRUE(p.envelopeDetection.set(1));
    p.eas.set(true);
    p.freq_shift.set(true);
    const std::string file = path("p.par");
    ASSERT_TRUE(writeParamFile(p, file));
    EXPECT_EQ(contents(file),
              "rate = 1234.57\r\nfMin = 333.333\r\nfMax = 10000\r\nlength_ci = 22.5\r\nn_chan_ci = 40\r\n"
              "n_inserted_ch = 12\r\nn_on = 12\r\ninteract_decay = 0.0001\r\nenvelopeDetection = 1\r\n"
              "synchronization = 0.55\r\neas = 1\r\ncutoff_freq = 2000\r\nfreq_shift = 1\r\n");
}

TEST_F(ParamFileTest, NumbersUseAPointUnderAFrenchLocale) {
    const char* french = std::setlocale(LC_ALL, "fr_FR.UTF-8");
    if (french == nullptr) GTEST_SKIP() << "no fr_FR.UTF-8 locale here";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    EXPECT_STREQ(probe, "0,5");  // the locale is really in force

    SimParams p;
    ASSERT_TRUE(p.synchronization.set(0.55));
    const std::string file = path("fr.par");
    const bool written = writeParamFile(p, file);
    const auto read = readParamFile(fileWith("interact_decay = 2.5\nsynchronization = 0,25\n", "fr-in.par"));
    std::setlocale(LC_ALL, "C");

    ASSERT_TRUE(written);
    EXPECT_NE(contents(file).find("synchronization = 0.55\r\n"), std::string::npos);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->interact_decay.get(), 2.5);
    EXPECT_EQ(read->synchronization.get(), 0.0);  // "0,25" reads as 0 followed by junk
}

TEST_F(ParamFileTest, SetsReadBackAsWritten) {
    SimParams p;
    ASSERT_TRUE(p.n_chan_ci.set(22));
    ASSERT_TRUE(p.n_inserted_ch.set(20));
    ASSERT_TRUE(p.n_on.set(6));
    ASSERT_TRUE(p.fMin.set(150));
    ASSERT_TRUE(p.cutoff_freq.set(700));
    ASSERT_TRUE(p.fMax.set(6000));
    ASSERT_TRUE(p.rate.set(900.25));
    ASSERT_TRUE(p.interact_decay.set(0.75));
    ASSERT_TRUE(p.synchronization.set(0));
    ASSERT_TRUE(p.envelopeDetection.set(1));
    p.eas.set(true);
    p.freq_shift.set(true);
    const std::string file = path("round.par");
    ASSERT_TRUE(writeParamFile(p, file));
    const auto read = readParamFile(file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(valuesOf(*read), valuesOf(p));
}

// Every set the rules allow reads back to itself, also where reading the
// lines once in file order would not reach it (fMax below fMin or below
// cutoff_freq, allowed only while EAS was on or off when fMax was set).
TEST_F(ParamFileTest, EveryValidSetReadsBackToItself) {
    const std::string file = path("valid.par");
    const auto roundTrip = [&](const SimParams& p) {
        EXPECT_TRUE(writeParamFile(p, file));
        const auto read = readParamFile(file);
        EXPECT_TRUE(read.has_value());
        return read ? valuesOf(*read) : std::vector<double>{};
    };
    SimParams example;
    ASSERT_TRUE(example.fMin.set(1000));
    example.eas.set(true);
    ASSERT_TRUE(example.cutoff_freq.set(600));
    ASSERT_TRUE(example.fMax.set(700));
    EXPECT_EQ(roundTrip(example), valuesOf(example));
    EXPECT_NE(contents(file).find("fMax = 700\r\n"), std::string::npos);

    SimParams below;  // fMax set below cutoff_freq with EAS off, then EAS on
    ASSERT_TRUE(below.cutoff_freq.set(2000));
    ASSERT_TRUE(below.fMax.set(1000));
    below.eas.set(true);
    EXPECT_EQ(roundTrip(below), valuesOf(below));

    // Random sets made through the rules, with values the file writes exactly
    // (its six significant digits).
    std::mt19937 random(20261217);
    const auto inFile = [](double x) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", x);
        return std::strtod(text, nullptr);
    };
    for (int trial = 0; trial < 2000; ++trial) {
        SimParams p;
        for (int step = 0; step < 25; ++step) {
            const auto between = [&](double low, double high) {
                return inFile(std::uniform_real_distribution<double>(low, high)(random));
            };
            const auto count = [&] { return std::uniform_int_distribution<std::uint32_t>(1, 50)(random); };
            switch (random() % 13) {
            case 0: p.rate.set(between(10, 10000)); break;
            case 1: p.fMin.set(between(20, 5000)); break;
            case 2: p.fMax.set(between(500, 10000)); break;
            case 3: p.length_ci.set(between(1, 30)); break;
            case 4: p.n_chan_ci.set(count()); break;
            case 5: p.n_inserted_ch.set(count()); break;
            case 6: p.n_on.set(count()); break;
            case 7: p.interact_decay.set(between(0.0001, 100)); break;
            case 8: p.envelopeDetection.set(random() % 2); break;
            case 9: p.synchronization.set(between(0, 1)); break;
            case 10: p.eas.set(random() % 2 == 0); break;
            case 11: p.cutoff_freq.set(between(20, 5000)); break;
            default: p.freq_shift.set(random() % 2 == 0); break;
            }
        }
        ASSERT_EQ(roundTrip(p), valuesOf(p)) << paramFileText(p);
    }
}

TEST_F(ParamFileTest, WritingReplacesALongerFileCompletely) {
    const std::string file = fileWith(std::string(5000, 'x') + "\r\n", "old.par");
    ASSERT_TRUE(writeParamFile(SimParams(), file));
    EXPECT_EQ(contents(file), kDefaultFile);
}

TEST_F(ParamFileTest, AFailedWriteLeavesNoFileBehind) {
    // No such folder.
    EXPECT_FALSE(writeParamFile(SimParams(), path("missing/p.par")));
    EXPECT_FALSE(fs::exists(path("missing")));
    // The name is taken by a folder: it must stay as it was.
    fs::create_directory(path("taken.par"));
    std::ofstream(path("taken.par/inside")) << "keep";
    EXPECT_FALSE(writeParamFile(SimParams(), path("taken.par")));
    EXPECT_TRUE(fs::is_directory(path("taken.par")));
    EXPECT_EQ(contents(path("taken.par/inside")), "keep");
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"taken.par"});
    EXPECT_FALSE(writeParamFile(SimParams(), ""));
}

TEST_F(ParamFileTest, AWriteThatFailsHalfwayKeepsTheOldFile) {
    // A file-size limit of 100 bytes makes the write fail after its first
    // lines; the limit applies to root as well. Run in a child process so
    // the limit does not outlive the case.
    const std::string old = "rate = 500\r\n" + std::string(300, '#') + "\r\n";
    const std::string file = fileWith(old, "keep.par");
    EXPECT_EXIT(writeUnderFileSizeLimit(file, 100), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(contents(file), old);
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"keep.par"});
}

TEST_F(ParamFileTest, AReadOnlyFolderHasItsWritableFileRewrittenInPlace) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::string file = fileWith("rate = 500\r\n", "ro.par");
    fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_TRUE(writeParamFile(SimParams(), file));
    EXPECT_FALSE(writeParamFile(SimParams(), path("new.par")));
    fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(contents(file), kDefaultFile);
}

TEST_F(ParamFileTest, AFileThatCannotBeOpenedReadsAsNothingAndSaysWhy) {
    fileWith("rate = 500\r\n", "plain");
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {path("missing.par"), "No such file or directory"},
        {dir_.string(), "Is a directory"},
        {"/dev/zero", "Invalid argument"},
        {path("plain/inside.par"), "Not a directory"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(readParamFile(c.path, reason).has_value()) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
        EXPECT_FALSE(readParamFile(c.path).has_value()) << c.path;
    }
}

TEST_F(ParamFileTest, AnEmptyOrForeignFileGivesTheDefaults) {
    for (const std::string& text : {std::string(), std::string("\r\n\n\r"), std::string("hello\nworld"),
                                   std::string("\0\x01\xFF=\xFE", 5), kDefaultFile}) {
        EXPECT_EQ(valuesOf(readText(text)), valuesOf(SimParams()));
    }
}

TEST_F(ParamFileTest, EveryLineEndReadsTheSame) {
    const std::string lines[] = {"rate = 500", "n_chan_ci = 8", "synchronization = 0.5", "eas = 1"};
    const std::vector<double> expected = valuesOf(readText("rate = 500\r\nn_chan_ci = 8\r\nsynchronization = 0.5\r\neas = 1\r\n"));
    EXPECT_EQ(expected[0], 500);
    for (const char* end : {"\n", "\r", "\r\n", "\n\n", "\r\r\n"}) {
        SCOPED_TRACE(testing::PrintToString(end));
        std::string text;
        for (const auto& line : lines) text += line + end;
        EXPECT_EQ(valuesOf(readText(text)), expected);
        text.resize(text.size() - std::string(end).size());  // no end after the last line
        EXPECT_EQ(valuesOf(readText(text)), expected);
    }
}

// One line read into a default set, and the value it leaves.
struct LineCase {
    std::string line;
    double (*value)(const SimParams&);
    double expected;
};

double rateOf(const SimParams& p) { return p.rate.get(); }
double fMinOf(const SimParams& p) { return p.fMin.get(); }
double fMaxOf(const SimParams& p) { return p.fMax.get(); }
double syncOf(const SimParams& p) { return p.synchronization.get(); }
double easOf(const SimParams& p) { return p.eas.get(); }
double shiftOf(const SimParams& p) { return p.freq_shift.get(); }
double chanOf(const SimParams& p) { return p.n_chan_ci.get(); }
double insertedOf(const SimParams& p) { return p.n_inserted_ch.get(); }
double onOf(const SimParams& p) { return p.n_on.get(); }
double envOf(const SimParams& p) { return p.envelopeDetection.get(); }
double decayOf(const SimParams& p) { return p.interact_decay.get(); }

TEST_F(ParamFileTest, EachLineIsReadByTheRules) {
    const LineCase cases[] = {
        {"rate=1800", rateOf, 1800},
        {"rate=500", rateOf, 500},
        {"rate = 1800 = 5", rateOf, 1800},
        {"rate = 600 = 5", rateOf, 600},
        {"rate =600=", rateOf, 600},
        {"rate \t= \t700 \t", rateOf, 700},
        {"Rate = 500", rateOf, 1800},
        {" rate = 500", rateOf, 1800},
        {"rate = abc", rateOf, 1800},
        {"rate = ", rateOf, 1800},
        {"rate", rateOf, 1800},
        {"rate = 500abc", rateOf, 500},
        {"rate = 5e2", rateOf, 500},
        {"rate = +5.E2", rateOf, 500},
        {"rate = 50 0", rateOf, 50},
        {"rate = nan", rateOf, 1800},
        {"rate = inf", rateOf, 1800},
        {"synchronization = abc", syncOf, 0},
        {"synchronization = .25", syncOf, 0.25},
        {"interact_decay = 1e-4", decayOf, 0.0001},
        {"eas = 5", easOf, 1},
        {"eas = x", easOf, 0},
        {"eas = -1", easOf, 1},
        {"eas = 4294967296", easOf, 1},  // overflow reads as 2^32 - 1
        {"eas = 0x1", easOf, 0},
        {"freq_shift = 1", shiftOf, 1},
        {"n_chan_ci = 8", chanOf, 8},
        {"n_chan_ci = 8", insertedOf, 8},
        {"n_chan_ci = 8", onOf, 8},
        {"n_chan_ci = 8.9", chanOf, 8},
        {"n_chan_ci = +9", chanOf, 9},
        {"n_chan_ci = - 9", chanOf, 12},  // no number: 0, refused
        {"n_chan_ci = 4294967304", chanOf, 12},  // 2^32 + 8 overflows, refused
        {"n_on = -1", onOf, 12},
        {"n_on = -4294967295", onOf, 1},  // negated modulo 2^32
        {"n_on = 5", onOf, 5},
        {"envelopeDetection = 1", envOf, 1},
        {"envelopeDetection = 2", envOf, 0},
        {"fMax = 400", fMaxOf, 8500},
        {"fMin = 6000", fMinOf, 300},
        {"fMin = 9000", fMaxOf, 8500},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.value(readText(c.line + "\r\n")), c.expected);
    }
}

TEST_F(ParamFileTest, LinesActInFileOrderOnTopOfTheDefaults) {
    // 20 inserted channels are refused while n_chan_ci is still 12.
    SimParams p = readText("n_inserted_ch = 20\r\nn_chan_ci = 30\r\n");
    EXPECT_EQ(p.n_inserted_ch.get(), 12u);
    EXPECT_EQ(p.n_chan_ci.get(), 30u);
    // The other way round both are taken.
    p = readText("n_chan_ci = 30\r\nn_inserted_ch = 20\r\n");
    EXPECT_EQ(p.n_inserted_ch.get(), 20u);
    // The last of duplicate keys wins; a refused value keeps the earlier one.
    p = readText("rate = 500\nrate = 600\nrate = 5\n");
    EXPECT_EQ(p.rate.get(), 600);
    // fMax is read while EAS is off; a later, larger cutoff raises it.
    p = readText("fMin = 1000\nfMax = 1500\neas = 1\ncutoff_freq = 2500\n");
    EXPECT_EQ(p.fMax.get(), 2500);
    EXPECT_TRUE(p.eas.get());
    p = readText("fMin = 1000\nfMax = 900\n");
    EXPECT_EQ(p.fMax.get(), 8500);
}

TEST_F(ParamFileTest, VeryLongLinesAreReadInBoundedMemory) {
    std::string text = "n_on = 3\r\n";
    text += std::string(3 << 20, 'x') + "\r\n";
    text += "rate = " + std::string(2 << 20, '=') + "\r\n";
    text += "rate = 250\r\n";
    const SimParams p = readText(text);
    EXPECT_EQ(p.n_on.get(), 3u);
    EXPECT_EQ(p.rate.get(), 250);
}

TEST_F(ParamFileTest, AByteOrderMarkIsNoPartOfTheFirstKey) {
    EXPECT_EQ(readText("\xEF\xBB\xBFrate = 500\r\n").rate.get(), 500);
}

}  // namespace
}  // namespace phonara
