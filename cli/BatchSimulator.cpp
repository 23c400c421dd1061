#include "cli/BatchSimulator.h"

#include "dsp/BlockProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/WorkingRate.h"
#include "params/ParamFile.h"
#include "sound/AvailableMemory.h"
#include "sound/MessageSink.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"
#include "views/SoundViews.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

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

}  // namespace

BatchSimulator::BatchSimulator(const SimParams& params, std::int32_t seed, bool force,
                               std::optional<FigureFormat> figure)
    : params_(params), seed_(seed), force_(force), figure_(figure) {}

std::string BatchSimulator::figureOutput(const Job& job) const {
    if (!figure_) return {};
    return fs::path(job.wavOutput).replace_extension(figureExtension(*figure_)).string();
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

BatchSimulator::Outcome BatchSimulator::runOne(const Job& job) const {
    Outcome outcome;
    CollectingSink sink(outcome.messages);

    const std::string figure = figureOutput(job);
    if (!force_) {
        for (const std::string* out : {&job.wavOutput, &job.paramOutput, &figure}) {
            if (!out->empty() && exists(*out)) {
                sink.show("Le fichier " + *out + " existe déjà ; --force pour le remplacer.");
                return outcome;
            }
        }
    }

    std::optional<Signal> read = loadSound(job.input, sink);
    if (!read) {
        if (outcome.messages.empty()) sink.show("On n'a pas pu lire le signal du fichier " + job.input);
        return outcome;
    }
    // Moved out, not copied: a long sound is never held twice.
    Signal loaded = std::move(*read);
    read.reset();

    if (const auto available = availableMemory()) {
        const std::uint64_t needed = BlockProcessor::estimatedBytes(params_, loaded.length());
        if (needed > *available) {
            sink.show("Pas assez de mémoire pour simuler " + job.input + " : il faudrait environ " +
                      memoryText(needed) + ", " + memoryText(*available) + " sont disponibles.");
            return outcome;
        }
    }
    NoiseGenerator noise(seed_);
    StimulationPattern pattern;
    std::optional<Signal> simulated =
        BlockProcessor(params_, kWorkingRate).process(loaded, noise, {}, figure_ ? &pattern : nullptr);
    // The figure needs only the source's spectrogram, not the source.
    std::shared_ptr<const Spectrogram> sourceSpectrogram;
    if (figure_) sourceSpectrogram = std::make_shared<const Spectrogram>(Spectrogram::compute(loaded));
    loaded = Signal();
    const Signal result = std::move(*simulated);
    simulated.reset();

    if (!writeWav(result, job.wavOutput, sink)) return outcome;
    if (!writeParamFile(params_, job.paramOutput)) {
        sink.show("On n'a pas pu écrire le fichier de paramètres " + job.paramOutput);
        return outcome;
    }
    if (figure_) {
        // The figure of the whole sound, as the views window exports it.
        const SoundViews views = SoundViews::ofProcessed(
            fs::path(job.wavOutput).filename().string(), result, fs::path(job.input).filename().string(),
            std::move(sourceSpectrogram), std::make_shared<const StimulationPattern>(std::move(pattern)), params_);
        std::string error;
        if (!writeFigure(figure, *figure_, views, {0.0, std::max(views.duration, 1e-3)}, error)) {
            sink.show(error);
            return outcome;
        }
    }
    outcome.ok = true;
    return outcome;
}

std::uint64_t BatchSimulator::bytesPerJob(const std::vector<Job>& jobs) const {
    std::uint64_t most = 0;
    for (const Job& job : jobs) {
        const std::uint64_t length = wavWorkingLength(job.input).value_or(0);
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

std::size_t BatchSimulator::runAll(const std::vector<Job>& jobs, unsigned threads,
                                   const Observer& observer) const {
    // Outputs claimed by an earlier job, compared by their normalised absolute path.
    std::vector<bool> duplicate(jobs.size(), false);
    std::map<fs::path, std::size_t> claimed;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        std::error_code ec;
        fs::path key = fs::weakly_canonical(fs::absolute(jobs[i].wavOutput, ec), ec);
        if (!claimed.emplace(key, i).second) duplicate[i] = true;
    }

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
            Outcome outcome;
            if (duplicate[i]) {
                outcome.messages.push_back("Le fichier " + job.wavOutput +
                                           " est déjà le résultat d'une autre entrée ; " + job.input +
                                           " n'est pas traité.");
            } else {
                outcome = runOne(job);
            }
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
