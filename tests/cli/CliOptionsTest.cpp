// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CliOptions.h"
#include "batch/ParamSetting.h"

#include <gtest/gtest.h>

namespace phonara {
namespace {

TEST(CliOptions, ReadsEveryOptionInBothSpellings) {
    std::string error;
    // Mixes both spellings: "--params=a.par" and "--set=eas=1" carry their value after "=", while
    // "-o out" and "--set fMin=400" take the next argument. The lone "--" ends option parsing, so
    // "-y.wav" is kept as an input.
    auto options = CliOptions::parse({"-o", "out", "--params=a.par", "--set", "fMin=400", "--set=eas=1",
                                      "--seed", "7", "-j", "3", "--force", "-q", "x.wav", "--", "-y.wav"},
                                     error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(*options->outputDir, "out");
    EXPECT_EQ(*options->paramsFile, "a.par");
    // Each --set is split at its first "=" into a name/value pair, and the pairs keep their
    // command-line order.
    ASSERT_EQ(options->settings.size(), 2u);
    EXPECT_EQ(options->settings[0], (std::pair<std::string, std::string>{"fMin", "400"}));
    EXPECT_EQ(options->settings[1], (std::pair<std::string, std::string>{"eas", "1"}));
    EXPECT_EQ(options->seed, 7);
    EXPECT_EQ(options->jobs, 3u);
    EXPECT_TRUE(options->force);
    EXPECT_TRUE(options->quiet);
    EXPECT_EQ(options->inputs, (std::vector<std::string>{"x.wav", "-y.wav"}));
}

TEST(CliOptions, RefusesBadUsage) {
    // Refused are an unknown option, a missing value, a seed of 0 or a non-integer seed, zero
    // jobs, and a value given to a plain flag. Also refused are an empty argument list and a
    // channel count outside 1..50 or not a whole number.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus", "x.wav"}, {"-o"},          {"--seed", "0", "x.wav"}, {"--seed", "1.5", "x.wav"},
        {"-j", "0", "x.wav"}, {"--set", "x.wav"}, {"--force=1", "x.wav"}, {},
        {"--channels", "0", "x.wav"}, {"--channels", "51", "x.wav"}, {"--channels", "8.5", "x.wav"},
    };
    for (const auto& args : cases) {
        std::string error;
        // Streaming the argument count helps identify which case failed.
        EXPECT_FALSE(CliOptions::parse(args, error)) << args.size();
        // Every refusal must also fill the error message.
        EXPECT_FALSE(error.empty());
    }
    // 2^31 - 1 is the generator's modulus: refused, the message names the range.
    std::string error;
    EXPECT_FALSE(CliOptions::parse({"--seed", "2147483647", "x.wav"}, error));
    EXPECT_NE(error.find("entre 1 et 2147483646"), std::string::npos) << error;
    // The next value down is accepted, so the accepted range's upper end is inclusive.
    EXPECT_EQ(CliOptions::parse({"--seed", "2147483646", "x.wav"}, error)->seed, 2147483646);
}

TEST(CliOptions, ReadsTheLiveOptionsWithoutInputs) {
    std::string error;
    // In live mode no input files are needed.
    auto options = CliOptions::parse({"--live", "--device", "USB Headset", "--duration=2.5", "-p", "a.par", "-q"},
                                     error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->live);
    EXPECT_EQ(*options->device, "USB Headset");
    EXPECT_EQ(*options->duration, 2.5);
    EXPECT_TRUE(options->inputs.empty());
    // --list-devices on its own is accepted with no inputs.
    options = CliOptions::parse({"--list-devices"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->listDevices);
}

TEST(CliOptions, RefusesLiveOptionsThatCannotApply) {
    // --live, --duration and --device are refused next to file inputs. A duration must be a
    // positive plain number, with no unit suffix, and must have a value. --live does not take
    // "=value".
    const std::vector<std::vector<std::string>> cases = {
        {"--live", "x.wav"},           {"--duration", "3", "x.wav"}, {"--device", "hw", "x.wav"},
        {"--live", "--duration", "0"}, {"--live", "--duration", "-1"}, {"--live", "--duration", "2s"},
        {"--live", "--duration"},      {"--live=1"},
    };
    for (const auto& args : cases) {
        std::string error;
        // Every case is non-empty, so args[0] and args.back() are valid.
        EXPECT_FALSE(CliOptions::parse(args, error)) << args[0] << " " << args.back();
        EXPECT_FALSE(error.empty());
    }
}

// Two ears go with noise, scores, figures and the description; each ear
// names its own map, so a --map beside them is refused.
TEST(CliOptions, EarsCombineWithEverythingButAMap) {
    std::string error;
    const auto options = CliOptions::parse({"--ears", "o.json", "--noise-file", "b.wav", "--snr", "0", "--score",
                                            "--reference-dir", "refs", "--figure", "svg", "x.wav"},
                                           error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(*options->earsFile, "o.json");
    EXPECT_TRUE(options->score);
    // --describe with --ears is accepted without any input file.
    EXPECT_TRUE(CliOptions::parse({"--describe=en", "--ears", "o.json"}, error)) << error;
    EXPECT_FALSE(CliOptions::parse({"--ears", "o.json", "--map", "c.json", "x.wav"}, error));
    // The refusal message names the conflicting option.
    EXPECT_NE(error.find("--map"), std::string::npos) << error;
}

// The channel count as a setting and as phonara-sim's option.
TEST(ParamSetting, ChannelCountSetsTheThreeCountsUpOrDown) {
    // The values lie on both sides of the default of 12, so raising and lowering are both checked.
    for (const std::uint32_t channels : {16u, 50u, 4u, 1u}) {
        SimParams params;
        std::string error;
        ASSERT_TRUE(applyChannelCount(params, channels, error)) << error;
        EXPECT_EQ(params.n_chan_ci.get(), channels);
        EXPECT_EQ(params.n_inserted_ch.get(), channels);
        EXPECT_EQ(params.n_on.get(), channels);
    }
    SimParams params;
    std::string error;
    // 51 is one past the maximum.
    EXPECT_FALSE(applyChannelCount(params, 51, error));
    EXPECT_EQ(error, "channels=51 : valeur refusée, channels doit être entre 1 et 50");
    // A refused count leaves the parameters at their default.
    EXPECT_EQ(params.n_chan_ci.get(), 12u);
    // The --channels option fills the channels field that applyChannelCount consumes.
    EXPECT_TRUE(CliOptions::parse({"--channels", "16", "x.wav"}, error)->channels == 16u);
}

}  // namespace
}  // namespace phonara
