// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line of phonara-sim, parsed but not yet applied.

#include "views/FigureExport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace phonara {

struct CliOptions {
    std::vector<std::string> inputs;
    std::optional<std::string> outputDir;  // default: each input's own folder
    std::optional<std::string> paramsFile;
    std::optional<std::string> mapFile;  // --map FILE: a given implant's map
    std::optional<std::string> earsFile;  // --ears FILE: two ears, a two-channel result
    std::vector<std::pair<std::string, std::string>> settings;  // --set KEY=VALUE, in order
    std::optional<std::uint32_t> channels;                      // --channels N (1..50), before the --set
    std::optional<FigureFormat> figure;                         // --figure: also each result's figure
    std::int32_t seed = 1;                                      // >= 1
    unsigned jobs = 0;                                          // 0: one per core
    bool force = false;
    std::string noise = "frozen";             // --noise frozen|fresh
    std::optional<std::string> manifest;      // --manifest FILE.csv
    bool resume = false;                      // --resume (needs --manifest)
    std::optional<std::string> filesFrom;     // --files-from LIST ("-": standard input)
    unsigned shardIndex = 1, shardCount = 1;  // --shard I/N, 1 <= I <= N
    bool quiet = false;
    bool printParams = false;
    bool score = false;                       // --score
    std::optional<std::string> noiseFile;     // --noise-file FILE
    bool makeSpeechNoise = false;             // --make-speech-noise
    std::vector<double> snrs;                 // --snr DB, repeatable, in order
    std::optional<std::string> reference;     // --reference FILE
    std::optional<std::string> referenceDir;  // --reference-dir DIR
    // --describe[=fr|en]: the processing described for a methods section;
    // "" for both languages, French then English.
    std::optional<std::string> describe;
    bool help = false;
    bool version = false;
    // Live listening from the microphone instead of files.
    bool live = false;
    bool listDevices = false;
    std::optional<std::string> device;    // --device NAME; default: the system's
    std::optional<double> duration;       // --duration SECONDS (> 0) of sound

    // Parses argv[1..]. On a usage error returns nothing and sets `error`
    // (a French sentence without the program name).
    static std::optional<CliOptions> parse(const std::vector<std::string>& args, std::string& error);

    // The --help text.
    static std::string usage();
};

}  // namespace phonara
