#pragma once
// Runs one simulation per input file, as the desktop program would right after
// start-up: load (mono, kWorkingRate, peak 0.9999), simulate once, save the
// result and its parameter file.
//
// Every file draws its noise from its own generator started from the same
// seed, so a result depends only on its input, the parameters and the seed,
// never on the order of the files or on the number of jobs.

#include "params/SimParams.h"
#include "views/FigureExport.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace phonara {

class BatchSimulator {
public:
    struct Job {
        std::string input;
        std::string wavOutput;    // "<base>_cis0.wav"
        std::string paramOutput;  // "<base>_cis0.par"
    };

    struct Outcome {
        bool ok = false;
        std::vector<std::string> messages;  // French, each naming the file
    };

    // Called from worker threads (serialised by the simulator) when a file
    // starts and when it is done.
    struct Observer {
        std::function<void(const Job&)> started;
        std::function<void(const Job&, const Outcome&)> finished;
    };

    // With `figure`, each result's figure (the whole sound) is written beside
    // it too, named like the result with the format's extension.
    BatchSimulator(const SimParams& params, std::int32_t seed, bool force,
                   std::optional<FigureFormat> figure = std::nullopt);

    // The figure written beside `job`'s result, or "" without --figure.
    std::string figureOutput(const Job& job) const;

    // The output names for `inputs`: the first derived name of each file, in
    // `outputDir` when given, else beside the input.
    static std::vector<Job> plan(const std::vector<std::string>& inputs, const std::string& outputDir);

    Outcome runOne(const Job& job) const;

    // The peak bytes one job of `jobs` may take (the longest input's loading
    // or simulation, whichever is larger), from the files' headers.
    std::uint64_t bytesPerJob(const std::vector<Job>& jobs) const;
    // How many jobs to run at once when the user does not say: one per core,
    // but no more than `available` bytes hold (at least one; every core when
    // the memory available is not known).
    unsigned defaultThreads(const std::vector<Job>& jobs, unsigned cores,
                            std::optional<std::uint64_t> available) const;

    // Runs all jobs on `threads` threads; returns how many failed. Two jobs
    // that would write the same output: the later ones fail.
    std::size_t runAll(const std::vector<Job>& jobs, unsigned threads, const Observer& observer) const;

private:
    SimParams params_;
    std::int32_t seed_;
    bool force_;
    std::optional<FigureFormat> figure_;
};

}  // namespace phonara
