// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs one simulation per input file, as the desktop program would right after
// start-up: load (any format, mono, kWorkingRate, peak 0.9999), simulate once,
// save the result and its parameter file. phonara-sim and the Python module (and so
// every Dask worker) run each file through runOne.
//
// Every file draws its noise from its own generator: from the batch's seed
// (frozen noise) or from a seed made from it and the file's content (fresh
// noise, see NoiseSeed.h). A result thus depends only on its input, the
// parameters, the seed and the noise mode, never on the order of the files,
// the number of jobs or the process that ran it.
//
// With a manifest, every input that is tried appends one row to it (see
// Manifest.h). With resume, an input whose done row matches this batch (same
// input content, output path, parameters, noise, seed and version) and whose
// output still has the recorded SHA-256 is skipped; the results of the other
// inputs are then replaced, since they are the unfinished work of the same
// batch.

#include "cli/Manifest.h"
#include "cli/NoiseSeed.h"
#include "dsp/Signal.h"
#include "dsp/StimulationPattern.h"
#include "params/SimParams.h"
#include "views/FigureExport.h"

#include <cstdint>
#include <functional>
#include <map>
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
        bool skipped = false;               // already done (resume)
        std::vector<std::string> messages;  // French, each naming the file
        ManifestRow row;                    // what the manifest records (filled without a manifest too)
    };

    // Called from worker threads (serialised by the simulator) when a file
    // starts and when it is done.
    struct Observer {
        std::function<void(const Job&)> started;
        std::function<void(const Job&, const Outcome&)> finished;
    };

    struct Settings {
        std::int32_t seed = 1;  // kMinSeed .. kMaxSeed
        NoiseMode noise = NoiseMode::Frozen;
        bool force = false;    // replace existing results
        std::string manifest;  // empty: none
        bool resume = false;   // needs a manifest
        // Each result's figure (the whole sound) written beside it too, named
        // like the result with the format's extension.
        std::optional<FigureFormat> figure;
        // The rows' SHA-256 digests of each input and result. Hashing both
        // files costs about a twentieth of a default simulation, so a plain
        // run skips it; a manifest, resuming and fresh noise always need them.
        bool digests = true;
    };

    BatchSimulator(const SimParams& params, std::int32_t seed, bool force);
    BatchSimulator(const SimParams& params, Settings settings);

    // The program's version, as recorded in the manifest.
    static std::string version();

    // The figure written beside `job`'s result, or "" without a figure format.
    std::string figureOutput(const Job& job) const;

    // The output names for `inputs`: the first derived name of each file, in
    // `outputDir` when given, else beside the input.
    static std::vector<Job> plan(const std::vector<std::string>& inputs, const std::string& outputDir);

    // For each job, whether an earlier job already writes its result (the
    // same file, compared by normalised absolute path).
    static std::vector<bool> duplicates(const std::vector<Job>& jobs);

    // Reads the manifest for resuming. Needed before runOne/runAll when
    // resuming; false (with a French `error`) when the manifest cannot be
    // read or is not one.
    bool prepare(std::string& error);

    // The done row for which resuming skips `job` (see above); nothing when
    // the job must run. Reads the input and output to compare their digests.
    std::optional<ManifestRow> finishedRow(const Job& job) const;

    // Loads, simulates and saves one file; appends its manifest row.
    Outcome runOne(const Job& job) const;
    // The failure of a job whose result another job writes (manifest row included).
    Outcome refuseDuplicate(const Job& job) const;

    // The peak bytes one job of `jobs` may take (the longest input's loading
    // or simulation, whichever is larger), from the files' headers in every
    // format the loader reads; an input whose header gives no length (not a
    // sound file, unreadable) counts as empty.
    std::uint64_t bytesPerJob(const std::vector<Job>& jobs) const;
    // How many jobs to run at once when the user does not say: one per core,
    // but no more than `available` bytes hold (at least one; every core when
    // the memory available is not known).
    unsigned defaultThreads(const std::vector<Job>& jobs, unsigned cores,
                            std::optional<std::uint64_t> available) const;

    // Runs all jobs on `threads` threads; returns how many failed. Two jobs
    // that would write the same output: the later ones fail.
    std::size_t runAll(const std::vector<Job>& jobs, unsigned threads, const Observer& observer) const;

    // The simulation of one sound as loaded (loadSound, loadSampleArray:
    // mono, kWorkingRate, peak 0.9999): one run with the noise started from
    // `seed`. The sound is consumed (its memory may hold the result). Shared
    // with the Python module, which may also ask for the run's stimulation
    // pattern.
    static Signal simulateSound(Signal&& loaded, const SimParams& params, std::int32_t seed,
                                StimulationPattern* pattern = nullptr);

private:
    ManifestRow startRow(const Job& job) const;
    void finish(Outcome& outcome) const;

    SimParams params_;
    Settings settings_;
    std::map<std::string, ManifestRow> done_;  // by input, the last done row (resume)
};

}  // namespace phonara
