// SPDX-License-Identifier: GPL-3.0-or-later
// phonara-sim: the cochlear-implant simulation over whole batches of WAV files.

#include "batch/BatchSimulator.h"
#include "cli/CliOptions.h"
#include "cli/DescribeCommand.h"
#include "cli/LiveRunner.h"
#include "cli/InputList.h"
#include "batch/NoiseCondition.h"
#include "batch/ParamSetting.h"
#include "cli/ProgressDisplay.h"
#include "i18n/Language.h"
#include "i18n/Translate.h"
#include "batch/Sha256.h"
#include "binaural/EarsSetup.h"
#include "implant/MapFile.h"
#include "params/ParamFile.h"
#include "sound/AvailableMemory.h"
#include "sound/SoundLoader.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

#ifndef PHONARA_VERSION
#define PHONARA_VERSION "unknown"
#endif

using namespace phonara;

namespace {

constexpr int kUsageError = 2;

std::atomic<bool> stopRequested{false};

extern "C" void requestStop(int) { stopRequested.store(true); }

int usageError(const std::string& message) {
    std::fprintf(stderr, "phonara-sim: %s\n", message.c_str());
    std::fputs(translate("Essayez « phonara-sim --help ».\n"), stderr);
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
    // French when PHONARA_LANG or the system says so, English otherwise.
    setCurrentLanguage(chosenLanguage());
    std::string error;
    const std::optional<CliOptions> parsed = CliOptions::parse({argv + 1, argv + argc}, error);
    if (!parsed) return usageError(error);
    const CliOptions& options = *parsed;

    if (options.help) {
        std::fputs(CliOptions::usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("phonara-sim %s\n", PHONARA_VERSION);
        return 0;
    }

    if (options.listDevices) return LiveRunner::listDevices(stdout, stderr);

    SimParams params;
    if (options.paramsFile) {
        std::optional<SimParams> read = readParamFile(*options.paramsFile);
        if (!read) return usageError(formatText(translate("on n'a pas pu lire le fichier de paramètres %s"), options.paramsFile->c_str()));
        params = *read;
    }
    std::vector<std::string> given;
    if (options.channels) {
        if (!applyChannelCount(params, *options.channels, error)) return usageError("--channels " + error);
        given = {"n_chan_ci", "n_inserted_ch", "n_on"};
    }
    for (const auto& [key, value] : options.settings) {
        if (!applyParamSetting(params, key, value, error)) return usageError("--set " + error);
        given.push_back(key);
    }
    // Raising n_chan_ci alone leaves the channels simulated where they were:
    // said even with -q, since the results would not be what was asked for.
    if (const std::string shortfall = channelShortfall(params, given, "--channels "); !shortfall.empty())
        std::fprintf(stderr, translate("phonara-sim: attention : %s.\n"), shortfall.c_str());

    if (options.printParams) {
        std::fputs(paramFileText(params).c_str(), stdout);
        return 0;
    }
    if (options.describe) return describeProcessing(params, options, stdout, error) ? 0 : usageError(error);

    if (options.live) {
        // Ctrl+C ends the listening cleanly (the streams closed, the summary printed).
        struct sigaction action {};
        action.sa_handler = requestStop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        std::optional<EarsSetup> ears;
        if (options.earsFile) {
            // Both ears to a stereo output; a bad ears file stops before any device opens.
            ears = EarsSetup::read(*options.earsFile, error);
            if (!ears) return usageError(error);
        }
        return LiveRunner::listen(params, options.device, options.duration, options.quiet,
                                  isatty(fileno(stderr)) != 0, stopRequested, stderr, ears);
    }

    if (options.outputDir) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*options.outputDir, ec))
            return usageError(formatText(translate("le dossier de sortie %s n'existe pas"), options.outputDir->c_str()));
    }

    std::vector<std::string> inputs = options.inputs;
    if (options.filesFrom && !readInputList(*options.filesFrom, inputs, error)) return usageError(error);

    BatchSimulator::Settings settings;
    settings.seed = options.seed;
    settings.noise = *noiseModeFromName(options.noise);
    settings.force = options.force;
    settings.manifest = options.manifest.value_or("");
    settings.resume = options.resume;
    settings.figure = options.figure;
    settings.digests = false;  // only what the manifest and the noise need
    if (options.mapFile) {
        // A bad map stops the batch before anything is simulated.
        const std::optional<ImplantMap> map = MapFile::read(*options.mapFile, error);
        if (!map) return usageError(error);
        settings.layout = map->layout(params);
        settings.map = map;
        settings.mapSha256 = sha256OfFile(*options.mapFile).value_or("");
        std::ifstream in(*options.mapFile, std::ios::binary);
        settings.mapText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (options.earsFile) {
        // A bad ears file (or one of its maps) stops the batch before anything is simulated.
        std::optional<EarsSetup> ears = EarsSetup::read(*options.earsFile, error);
        if (!ears) return usageError(error);
        settings.ears = std::move(*ears);
        settings.earsSha256 = sha256OfFile(*options.earsFile).value_or("");
    }
    if (options.score) {
        std::error_code ec;
        if (options.reference && !std::filesystem::is_regular_file(*options.reference, ec))
            return usageError(formatText(translate("la référence %s n'est pas un fichier"), options.reference->c_str()));
        if (options.referenceDir && !std::filesystem::is_directory(*options.referenceDir, ec))
            return usageError(formatText(translate("le dossier de références %s n'existe pas"), options.referenceDir->c_str()));
        settings.scorer.emplace(params, options.reference, options.referenceDir);
    }
    // One pass over the inputs per speech-in-noise condition, or one plain pass.
    std::vector<std::optional<NoiseCondition>> conditions;
    if (options.snrs.empty()) conditions.emplace_back();
    std::shared_ptr<const Signal> noise;
    std::string noiseSha256;
    if (options.noiseFile) {
        std::optional<Signal> read = loadSound(*options.noiseFile, error);
        if (!read) return usageError(formatText(translate("on n'a pas pu lire le bruit %s : %s"), options.noiseFile->c_str(), error.c_str()));
        noise = std::make_shared<const Signal>(std::move(*read));
        noiseSha256 = sha256OfFile(*options.noiseFile).value_or("");
    }
    for (const double snr : options.snrs) conditions.emplace_back(NoiseCondition(noise, noiseSha256, snr, options.seed));

    const std::string outputDir = options.outputDir.value_or("");
    const std::vector<std::string> shard = takeShard(inputs, options.shardIndex, options.shardCount);
    std::mutex printing;
    bool anyFailed = false;
    for (const std::optional<NoiseCondition>& condition : conditions) {
        settings.condition = condition;
        const auto planned = [&](const std::vector<std::string>& list) {
            std::vector<BatchSimulator::Job> jobs = BatchSimulator::plan(list, outputDir);
            if (condition)
                for (BatchSimulator::Job& job : jobs) {
                    job.wavOutput = condition->renamed(job.wavOutput);
                    job.paramOutput = condition->renamed(job.paramOutput);
                }
            return jobs;
        };
        BatchSimulator simulator(params, settings);
        // Checked over the whole list, which every shard of a job array reads:
        // a collision between two shards is found by each before anything runs.
        if (const std::optional<std::string> refused = simulator.refusal(planned(inputs)))
            return usageError(*refused);

        const std::vector<BatchSimulator::Job> jobs = planned(shard);
        if (!simulator.prepare(jobs, error)) return usageError(error);
        const unsigned threads = options.jobs ? options.jobs
                                              : simulator.defaultThreads(jobs, std::thread::hardware_concurrency(),
                                                                         availableMemory());

        ProgressDisplay progress(stderr, jobs.size(), isatty(fileno(stderr)) != 0, options.quiet);
        BatchSimulator::Observer observer;
        observer.started = [&](const BatchSimulator::Job& job) { progress.started(job.input); };
        observer.finished = [&](const BatchSimulator::Job& job, const BatchSimulator::Outcome& outcome) {
            progress.finished(job.input, job.wavOutput, outcome.ok, outcome.messages);
            if (options.score && outcome.ok && !outcome.row.stoi.empty()) {
                const std::lock_guard<std::mutex> lock(printing);
                const std::string snr = outcome.row.snrDb.empty() ? "" : "\tsnr " + outcome.row.snrDb;
                std::printf("%s%s\tstoi %s\testoi %s\tncm %s\n", job.input.c_str(), snr.c_str(),
                            outcome.row.stoi.c_str(), outcome.row.estoi.c_str(), outcome.row.ncm.c_str());
                std::fflush(stdout);
            }
        };
        const BatchSimulator::Summary summary = simulator.runAll(jobs, threads, observer);
        progress.close();
        std::fprintf(stderr, "phonara-sim: %s%s\n", condition ? ("RSB " + condition->suffix().substr(4) + " dB : ").c_str() : "",
                     BatchSimulator::summaryLine(summary).c_str());
        anyFailed = anyFailed || summary.failed != 0;
    }
    return anyFailed ? 1 : 0;
}
