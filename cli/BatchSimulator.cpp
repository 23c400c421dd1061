// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/BatchSimulator.h"

#include "cli/ParamSetting.h"
#include "cli/Sha256.h"
#include "dsp/BlockProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/SynthesisStage.h"
#include "dsp/WorkingRate.h"
#include "params/ParamFile.h"
#include "sound/AvailableMemory.h"
#include "sound/MessageSink.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"
#include "views/SoundViews.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#ifndef PHONARA_VERSION
#define PHONARA_VERSION "unknown"
#endif

namespace phonara {

namespace fs = std::filesystem;

namespace {

class CollectingSink : public MessageSink {
public:
    explicit CollectingSink(std::vector<std::string>& messages) : messages_(messages) {}
    void show(const std::string& message) override { messages_.push_back(message); }

private:
    std::vector<std::string>& messages_;
};

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

std::string shortest(double x) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

std::array<std::string, 13> exactParams(const SimParams& params) {
    std::array<std::string, 13> texts;
    for (std::size_t i = 0; i < kParamKeys.size(); ++i) texts[i] = exactParamText(params, kParamKeys[i]);
    return texts;
}

}  // namespace

BatchSimulator::BatchSimulator(const SimParams& params, std::int32_t seed, bool force)
    : BatchSimulator(params, Settings{seed, NoiseMode::Frozen, force, {}, false, std::nullopt}) {}

BatchSimulator::BatchSimulator(const SimParams& params, Settings settings)
    : params_(params), settings_(std::move(settings)) {}

std::string BatchSimulator::version() { return PHONARA_VERSION; }

std::string BatchSimulator::figureOutput(const Job& job) const {
    if (!settings_.figure) return {};
    return fs::path(job.wavOutput).replace_extension(figureExtension(*settings_.figure)).string();
}

std::vector<BatchSimulator::Job> BatchSimulator::plan(const std::vector<std::string>& inputs,
                                                      const std::string& outputDir) {
    std::vector<Job> jobs;
    jobs.reserve(inputs.size());
    for (const std::string& input : inputs) {
        const fs::path in(input);
        // The derived name is made from the file name alone: a dot in a folder
        // name must not move the result into another folder.
        const fs::path name = derivedName(in.filename().string(), 0);
        const fs::path folder = outputDir.empty() ? in.parent_path() : fs::path(outputDir);
        const fs::path wav = folder / name;
        Job job;
        job.input = input;
        job.wavOutput = wav.string();
        job.paramOutput = fs::path(wav).replace_extension(".par").string();
        jobs.push_back(std::move(job));
    }
    return jobs;
}

std::uint64_t BatchSimulator::bytesPerJob(const std::vector<Job>& jobs) const {
    std::uint64_t most = 0;
    for (const Job& job : jobs) {
        const std::uint64_t length = soundWorkingLength(job.input).value_or(0);
        // Loading at most about five working-length copies (reading,
        // resampling, normalising), then the input and the simulation.
        const std::uint64_t loading = 5 * sizeof(double) * length;
        const std::uint64_t simulating =
            sizeof(double) * length + BlockProcessor::estimatedBytes(params_, length);
        most = std::max({most, loading, simulating});
    }
    return most;
}

unsigned BatchSimulator::defaultThreads(const std::vector<Job>& jobs, unsigned cores,
                                        std::optional<std::uint64_t> available) const {
    const unsigned most = std::max(1u, cores);
    if (!available) return most;
    const std::uint64_t perJob = std::max<std::uint64_t>(1, bytesPerJob(jobs));
    return static_cast<unsigned>(std::clamp<std::uint64_t>(*available / perJob, 1, most));
}

std::vector<bool> BatchSimulator::duplicates(const std::vector<Job>& jobs) {
    std::vector<bool> duplicate(jobs.size(), false);
    std::map<fs::path, std::size_t> claimed;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        std::error_code ec;
        fs::path key = fs::weakly_canonical(fs::absolute(jobs[i].wavOutput, ec), ec);
        if (!claimed.emplace(key, i).second) duplicate[i] = true;
    }
    return duplicate;
}

bool BatchSimulator::prepare(std::string& error) {
    done_.clear();
    if (!settings_.resume || settings_.manifest.empty()) return true;
    std::vector<ManifestRow> rows;
    if (!Manifest(settings_.manifest).read(rows, error)) return false;
    for (ManifestRow& row : rows)
        if (row.status == "done") done_[row.input] = std::move(row);
    return true;
}

std::optional<ManifestRow> BatchSimulator::finishedRow(const Job& job) const {
    const auto found = done_.find(job.input);
    if (found == done_.end()) return std::nullopt;
    const ManifestRow& r = found->second;
    if (r.output != job.wavOutput || r.paramFile != job.paramOutput || r.noise != noiseModeName(settings_.noise) ||
        r.baseSeed != std::to_string(settings_.seed) || r.params != exactParams(params_) || r.version != version() ||
        !exists(job.paramOutput))
        return std::nullopt;
    if (sha256OfFile(job.input) != r.inputSha256 || sha256OfFile(job.wavOutput) != r.outputSha256) return std::nullopt;
    return r;
}

ManifestRow BatchSimulator::startRow(const Job& job) const {
    ManifestRow row;
    row.input = job.input;
    row.output = job.wavOutput;
    row.paramFile = job.paramOutput;
    row.noise = noiseModeName(settings_.noise);
    row.baseSeed = std::to_string(settings_.seed);
    row.params = exactParams(params_);
    row.version = version();
    return row;
}

void BatchSimulator::finish(Outcome& outcome) const {
    ManifestRow& row = outcome.row;
    row.status = outcome.ok ? "done" : "failed";
    row.message.clear();
    for (const std::string& message : outcome.messages) row.message += (row.message.empty() ? "" : " | ") + message;
    if (settings_.manifest.empty()) return;
    std::string error;
    if (!Manifest(settings_.manifest).append(row, error)) {
        outcome.ok = false;
        outcome.messages.push_back(error);
    }
}

Signal BatchSimulator::simulateSound(Signal&& loaded, const SimParams& params, std::int32_t seed,
                                     StimulationPattern* pattern) {
    NoiseGenerator noise(seed);
    return *BlockProcessor(params, kWorkingRate).process(std::move(loaded), noise, {}, pattern);
}

BatchSimulator::Outcome BatchSimulator::runOne(const Job& job) const {
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome;
    if (settings_.resume) {
        if (std::optional<ManifestRow> finished = finishedRow(job)) {
            outcome.ok = true;
            outcome.skipped = true;
            outcome.row = std::move(*finished);
            return outcome;
        }
    }
    outcome.row = startRow(job);
    ManifestRow& row = outcome.row;
    CollectingSink sink(outcome.messages);
    const auto done = [&] {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", took.count());
        row.processingSeconds = seconds;
        finish(outcome);
        return outcome;
    };

    const std::string figure = figureOutput(job);
    if (!settings_.force && !settings_.resume) {
        for (const std::string* out : {&job.wavOutput, &job.paramOutput, &figure}) {
            if (!out->empty() && exists(*out)) {
                sink.show("Le fichier " + *out + " existe déjà ; --force pour le remplacer.");
                return done();
            }
        }
    }

    const bool digests = settings_.digests || !settings_.manifest.empty() || settings_.resume ||
                         settings_.noise == NoiseMode::Fresh;
    const std::optional<std::string> inputDigest = digests ? sha256OfFile(job.input) : std::string();
    if (inputDigest) row.inputSha256 = *inputDigest;
    std::optional<Signal> read = loadSound(job.input, sink);
    if (!read || !inputDigest) {
        if (outcome.messages.empty()) sink.show("On n'a pas pu lire le signal du fichier " + job.input);
        return done();
    }
    // Moved out, not copied: a long sound is never held twice.
    Signal loaded = std::move(*read);
    read.reset();
    row.durationSeconds = shortest(static_cast<double>(loaded.length()) / kWorkingRate);

    if (const auto available = availableMemory()) {
        const std::uint64_t needed = BlockProcessor::estimatedBytes(params_, loaded.length());
        if (needed > *available) {
            sink.show("Pas assez de mémoire pour simuler " + job.input + " : il faudrait environ " +
                      memoryText(needed) + ", " + memoryText(*available) + " sont disponibles.");
            return done();
        }
    }
    const std::int32_t seed = settings_.noise == NoiseMode::Fresh
                                  ? freshSeed(settings_.seed, *digestFromHex(*inputDigest))
                                  : settings_.seed;
    row.seed = std::to_string(seed);
    if (const std::string warning = SynthesisStage::emptyRangeWarning(params_); !warning.empty())
        sink.show(job.input + " : " + warning);

    // The figure needs only the source's spectrogram, not the source, which
    // the simulation consumes.
    std::shared_ptr<const Spectrogram> sourceSpectrogram;
    if (settings_.figure) sourceSpectrogram = std::make_shared<const Spectrogram>(Spectrogram::compute(loaded));
    StimulationPattern pattern;
    Signal result = simulateSound(std::move(loaded), params_, seed, settings_.figure ? &pattern : nullptr);

    if (!writeWav(result, job.wavOutput, sink)) return done();
    if (!writeParamFile(params_, job.paramOutput)) {
        sink.show("On n'a pas pu écrire le fichier de paramètres " + job.paramOutput);
        return done();
    }
    if (digests) {
        const std::optional<std::string> outputDigest = sha256OfFile(job.wavOutput);
        if (!outputDigest) {
            sink.show("On n'a pas pu relire le fichier " + job.wavOutput);
            return done();
        }
        row.outputSha256 = *outputDigest;
    }
    if (settings_.figure) {
        // The figure of the whole sound, as the views window exports it.
        const SoundViews views = SoundViews::ofProcessed(
            fs::path(job.wavOutput).filename().string(), result, fs::path(job.input).filename().string(),
            std::move(sourceSpectrogram), std::make_shared<const StimulationPattern>(std::move(pattern)), params_);
        std::string error;
        if (!writeFigure(figure, *settings_.figure, views, {0.0, std::max(views.duration, 1e-3)}, error)) {
            sink.show(error);
            return done();
        }
    }
    outcome.ok = true;
    return done();
}

BatchSimulator::Outcome BatchSimulator::refuseDuplicate(const Job& job) const {
    Outcome outcome;
    outcome.row = startRow(job);
    outcome.row.processingSeconds = "0.000";
    outcome.messages.push_back("Le fichier " + job.wavOutput + " est déjà le résultat d'une autre entrée ; " +
                               job.input + " n'est pas traité.");
    finish(outcome);
    return outcome;
}

std::size_t BatchSimulator::runAll(const std::vector<Job>& jobs, unsigned threads,
                                   const Observer& observer) const {
    const std::vector<bool> duplicate = duplicates(jobs);

    std::mutex observerMutex;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failures{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            const Job& job = jobs[i];
            {
                std::lock_guard<std::mutex> lock(observerMutex);
                if (observer.started) observer.started(job);
            }
            const Outcome outcome = duplicate[i] ? refuseDuplicate(job) : runOne(job);
            if (!outcome.ok) ++failures;
            std::lock_guard<std::mutex> lock(observerMutex);
            if (observer.finished) observer.finished(job, outcome);
        }
    };

    if (threads <= 1 || jobs.size() <= 1) {
        worker();
    } else {
        std::vector<std::jthread> pool;
        const std::size_t count = std::min<std::size_t>(threads, jobs.size());
        for (std::size_t t = 0; t < count; ++t) pool.emplace_back(worker);
    }
    return failures;
}

}  // namespace phonara
