#include "cli/BatchSimulator.h"

#include "dsp/CisProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/WorkingRate.h"
#include "params/ParamFile.h"
#include "sound/MessageSink.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"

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

BatchSimulator::BatchSimulator(const SimParams& params, std::int32_t seed, bool force)
    : params_(params), seed_(seed), force_(force) {}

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

    if (!force_) {
        for (const std::string* out : {&job.wavOutput, &job.paramOutput}) {
            if (exists(*out)) {
                sink.show("Le fichier " + *out + " existe déjà ; --force pour le remplacer.");
                return outcome;
            }
        }
    }

    const std::optional<Signal> loaded = loadSound(job.input, sink);
    if (!loaded) {
        if (outcome.messages.empty()) sink.show("On n'a pas pu lire le signal du fichier " + job.input);
        return outcome;
    }

    NoiseGenerator noise(seed_);
    const Signal result = CisProcessor(params_, kWorkingRate).process(*loaded, noise);

    if (!writeWav(result, job.wavOutput, sink)) return outcome;
    if (!writeParamFile(params_, job.paramOutput)) {
        sink.show("On n'a pas pu écrire le fichier de paramètres " + job.paramOutput);
        return outcome;
    }
    outcome.ok = true;
    return outcome;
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
