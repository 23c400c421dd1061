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
// Before anything runs, the whole list (every shard reads the same one) is
// checked: two inputs whose results would have the same name, or a result
// that would replace an input of the same batch, refuse the batch. While a
// result is written, its name is claimed (OutputClaim.h): another thread or
// process writing the same result at that moment fails instead.
//
// With a manifest, every input that is tried appends one row to it (see
// Manifest.h). With resume, an input is skipped when a done row has the
// same input content, the same absolute output path, parameters, noise,
// seed, figure format, version, build and decoders, and the result, its
// .par and its figure still have the recorded SHA-256; the results of the
// other inputs are then replaced, since they are the unfinished work of the
// same batch, except a result the manifest last records as another input's.

#include "batch/Manifest.h"
#include "batch/NoiseCondition.h"
#include "batch/NoiseSeed.h"
#include "batch/ResultScorer.h"
#include "binaural/BinauralSimulator.h"
#include "binaural/EarsSetup.h"
#include "dsp/ChannelLayout.h"
#include "dsp/Signal.h"
#include "dsp/StimulationPattern.h"
#include "implant/ImplantMap.h"
#include "params/SimParams.h"
#include "views/FigureExport.h"
#include "views/SoundViews.h"
#include "views/Spectrogram.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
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
        bool simulated = false;             // a result was written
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
        // A given implant's layout (from its map file), the file's SHA-256
        // and text for the manifest; none: the parameters' implant.
        std::optional<ChannelLayout> layout{};
        std::optional<ImplantMap> map{};  // that map, for the figure's band map
        std::string mapSha256{};
        std::string mapText{};
        // Each result scored against its reference (--score); none: not scored.
        std::optional<ResultScorer> scorer{};
        // Each input mixed with a noise at an SNR before it is simulated, the
        // mixture written beside the result; none: the inputs as they are.
        std::optional<NoiseCondition> condition{};
        // Two ears (--ears): each result is a two-channel WAV, left then
        // right; the ears file's SHA-256 for the manifest. A noise condition
        // then mixes one noise into both ears (NoiseCondition::mixEars), the
        // scorer scores each ear (ResultScorer::scoreEars) and the figure
        // sets both ears' figures side by side.
        std::optional<EarsSetup> ears{};
        std::string earsSha256{};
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

    // What makes the batch of `jobs` (the whole list, before sharding)
    // impossible, as a French sentence naming both inputs: two inputs whose
    // results have the same name, or a result (sound, .par or figure) that
    // is one of the inputs. Nothing when the batch may run.
    std::optional<std::string> refusal(const std::vector<Job>& jobs) const;

    // Checks the manifest's header and, when resuming, reads its done rows
    // (only those of `jobs`' results when given). Needed before
    // runOne/runAll with a manifest; false (with a French `error`) when the
    // manifest cannot be read or is not one.
    bool prepare(std::string& error);
    bool prepare(const std::vector<Job>& jobs, std::string& error);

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

    struct Summary {
        std::size_t simulated = 0, skipped = 0, failed = 0;
    };
    // Runs all jobs on `threads` threads. Two jobs that would write the same
    // output: the later ones fail.
    Summary runAll(const std::vector<Job>& jobs, unsigned threads, const Observer& observer) const;
    // "Bilan : 3 simulées, 1 sautée, 0 en échec."
    static std::string summaryLine(const Summary& summary);

    // The simulation of one sound as loaded (loadSound, loadSampleArray:
    // mono, kWorkingRate, peak 0.9999): one run with the noise started from
    // `seed`. The sound is consumed (its memory may hold the result). Shared
    // with the Python module, which may also ask for the run's stimulation
    // pattern.
    static Signal simulateSound(Signal&& loaded, const SimParams& params, std::int32_t seed,
                                StimulationPattern* pattern = nullptr, const ChannelLayout* layout = nullptr);

    // The two ears for a sound per ear as loaded (loadSoundPerEar): the
    // left implant's noise from `seed`; each implanted ear's stimulation
    // pattern goes to `patterns` when given. Shared with the Python module.
    static std::pair<Signal, Signal> simulateEars(const Signal& left, const Signal& right, const SimParams& params,
                                                  const EarsSetup& ears, std::int32_t seed,
                                                  BinauralSimulator::Patterns* patterns = nullptr);

    // What the figure of a two-ear result named `name`, made from `source`,
    // draws: each ear as a one-ear figure (left, then right). An implanted
    // ear shows its electrodogram (its pattern in `patterns`) and the bands
    // of its map; any other ear its spectrograms, an empty electrodogram and
    // no band map.
    static std::array<SoundViews, 2> earsFigureViews(const std::string& name, const std::string& source,
                                                     const SimParams& params, const EarsSetup& setup,
                                                     const Signal& left, const Signal& right,
                                                     std::shared_ptr<const Spectrogram> leftSource,
                                                     std::shared_ptr<const Spectrogram> rightSource,
                                                     BinauralSimulator::Patterns patterns);

private:
    ManifestRow startRow(const Job& job) const;
    // The figure of a two-ear result at `path`: each ear's figure, side by side.
    bool writeEarsFigure(const Job& job, const std::string& path, const Signal& left, const Signal& right,
                         std::shared_ptr<const Spectrogram> leftSource, std::shared_ptr<const Spectrogram> rightSource,
                         BinauralSimulator::Patterns patterns, std::string& error) const;
    void finish(Outcome& outcome) const;
    bool readDone(const std::vector<Job>* jobs, std::string& error);
    // The input of the last done row for `job`'s result, when it is another
    // input than `job`'s (resume).
    std::optional<std::string> recordedOwner(const Job& job, const std::string& inputSha256) const;

    SimParams params_;
    Settings settings_;
    // The done rows by absolute result path, in file order (resume).
    std::map<std::string, std::vector<ManifestRow>> done_;
};

}  // namespace phonara
