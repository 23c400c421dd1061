// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/BatchSimulator.h"

#include "i18n/Translate.h"

#include "batch/BuildInfo.h"
#include "batch/OutputClaim.h"
#include "batch/ParamSetting.h"
#include "batch/Sha256.h"
#include "batch/WrittenDigest.h"
#include "binaural/BinauralSimulator.h"
#include "dsp/BlockProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/SynthesisStage.h"
#include "dsp/WorkingRate.h"
#include "metrics/MetricError.h"
#include "params/ParamFile.h"
#include "sound/AvailableMemory.h"
#include "sound/MessageSink.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"
#include "sound/StereoSound.h"
#include "views/SoundViews.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include <sys/stat.h>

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

// The SHA-256 of the figure just written, read back under the result's
// claim, which no other batch writer gets meanwhile; false (said) when it
// cannot be read.
bool recordFigureDigest(const std::string& figure, ManifestRow& row, MessageSink& sink) {
    const std::optional<std::string> digest = sha256OfFile(figure);
    if (!digest) {
        sink.show(formatText(translate("On n'a pas pu relire le fichier %s"), figure.c_str()));
        return false;
    }
    row.figureSha256 = *digest;
    return true;
}

// A score that cannot be computed leaves its cells empty, with its reason
// said: the result itself is good.
void recordScores(const ResultScorer::Scores& scores, ManifestRow& row, MessageSink& sink) {
    row.stoi = scores.stoi;
    row.estoi = scores.estoi;
    row.ncm = scores.ncm;
    if (!scores.warning.empty()) sink.show(scores.warning);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::path(path), ec);
}

std::string shortest(double x) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, x).ptr);
}

// The absolute path with links and dot segments resolved as far as the path
// exists: the same file however it was named.
std::string absolutePath(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return fs::path(path).lexically_normal().string();
    const fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal().string() : canonical.string();
}

// Whether `path` names something that is not a regular file (a named pipe,
// a device, a folder), which is never opened as a sound.
bool notRegular(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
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
        if (notRegular(job.input)) continue;  // refused when its turn comes; a pipe would block here
        const std::uint64_t length = soundWorkingLength(job.input).value_or(0);
        // Loading at most about five working-length copies (reading,
        // resampling, normalising), then the input and the simulation.
        const std::uint64_t loading = 5 * sizeof(double) * length;
        const std::uint64_t simulating =
            sizeof(double) * length +
            BlockProcessor::estimatedBytes(params_, length, settings_.layout ? &*settings_.layout : nullptr);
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

std::optional<std::string> BatchSimulator::refusal(const std::vector<Job>& jobs) const {
    // Two inputs whose results share a name (corpus/a/x.wav and corpus/b/x.wav
    // into one folder): whichever ran last would silently replace the other,
    // also across shards and runs, so the batch is refused as a whole.
    std::map<std::string, std::size_t> results;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const auto [at, added] = results.emplace(absolutePath(jobs[i].wavOutput), i);
        if (added) continue;
        const Job& first = jobs[at->second];
        if (absolutePath(first.input) == absolutePath(jobs[i].input))
            return formatText(translate("l'entrée %s figure deux fois dans la liste (%s et %s) ; rien n'a été simulé."),
                              jobs[i].input.c_str(), first.input.c_str(), jobs[i].input.c_str());
        return formatText(translate("les entrées %s et %s donneraient le même résultat %s ; renommez l'une d'elles "
                                    "ou écrivez leurs résultats dans des dossiers différents. Rien n'a été simulé."),
                          first.input.c_str(), jobs[i].input.c_str(), jobs[i].wavOutput.c_str());
    }

    // A result that is also an input (a.wav and a_cis0.wav with --force)
    // would destroy that input, and the other result would depend on the
    // order of the work. Compared by path and, for files that exist, by
    // identity (hard links).
    std::map<std::string, std::size_t> inputPaths;
    std::map<std::pair<dev_t, ino_t>, std::size_t> inputFiles;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        inputPaths.emplace(absolutePath(jobs[i].input), i);
        struct stat info {};
        if (::stat(jobs[i].input.c_str(), &info) == 0) inputFiles.emplace(std::pair{info.st_dev, info.st_ino}, i);
    }
    for (const Job& job : jobs) {
        for (const std::string& output : {job.wavOutput, job.paramOutput, figureOutput(job)}) {
            if (output.empty()) continue;
            std::optional<std::size_t> hit;
            if (const auto found = inputPaths.find(absolutePath(output)); found != inputPaths.end()) hit = found->second;
            struct stat info {};
            if (!hit && ::stat(output.c_str(), &info) == 0)
                if (const auto found = inputFiles.find({info.st_dev, info.st_ino}); found != inputFiles.end())
                    hit = found->second;
            if (hit)
                return formatText(translate("le résultat %s de l'entrée %s remplacerait l'entrée %s du même lot ; "
                                            "rien n'a été simulé."),
                                  output.c_str(), job.input.c_str(), jobs[*hit].input.c_str());
        }
    }
    return std::nullopt;
}

bool BatchSimulator::prepare(std::string& error) { return readDone(nullptr, error); }

bool BatchSimulator::prepare(const std::vector<Job>& jobs, std::string& error) { return readDone(&jobs, error); }

bool BatchSimulator::readDone(const std::vector<Job>* jobs, std::string& error) {
    done_.clear();
    if (settings_.manifest.empty()) return true;
    const Manifest manifest(settings_.manifest);
    // Rows are appended only to a manifest (or to nothing yet).
    if (!settings_.resume) return manifest.checkHeader(error);

    std::set<std::string> wanted;
    if (jobs)
        for (const Job& job : *jobs) wanted.insert(absolutePath(job.wavOutput));
    std::size_t bytes = 0;
    bool tooBig = false;
    const bool ok = manifest.read([&](ManifestRow&& row) {
        if (tooBig || row.status != "done" || (jobs && !wanted.count(row.output))) return;
        for (const std::string& field : Manifest::fields(row)) bytes += field.size() + sizeof(std::string);
        if (bytes > Manifest::kMaxReadBytes) {
            tooBig = true;
            return;
        }
        std::string key = row.output;
        done_[std::move(key)].push_back(std::move(row));
    }, error);
    if (!ok) return false;
    if (tooBig) {
        done_.clear();
        error = formatText(translate("le manifeste %s est trop grand pour être lu (plus de 256 Mio de lignes)"),
                           settings_.manifest.c_str());
        return false;
    }
    return true;
}

std::optional<ManifestRow> BatchSimulator::finishedRow(const Job& job) const {
    const auto found = done_.find(absolutePath(job.wavOutput));
    if (found == done_.end()) return std::nullopt;
    const ManifestRow wanted = startRow(job);
    std::optional<std::string> inputDigest, wavDigest, parDigest, figureDigest;
    // The latest row first: the files on disk are most likely its.
    for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
        const ManifestRow& r = *it;
        if (r.output != wanted.output || r.paramFile != wanted.paramFile || r.figure != wanted.figure ||
            r.noise != wanted.noise || r.baseSeed != wanted.baseSeed || r.params != wanted.params ||
            r.version != wanted.version || r.build != wanted.build || r.decoders != wanted.decoders ||
            r.mapSha256 != wanted.mapSha256 || r.earsSha256 != wanted.earsSha256)
            continue;
        // The files are read once, and only for a row whose settings match.
        if (!inputDigest) inputDigest = sha256OfFile(job.input).value_or("");
        if (inputDigest->empty() || r.inputSha256 != *inputDigest) continue;
        if (!wavDigest) wavDigest = sha256OfFile(job.wavOutput).value_or("");
        if (!parDigest) parDigest = sha256OfFile(job.paramOutput).value_or("");
        if (!figureDigest) figureDigest = wanted.figure.empty() ? "" : sha256OfFile(figureOutput(job)).value_or("");
        if (wavDigest->empty() || r.outputSha256 != *wavDigest || parDigest->empty() || r.parSha256 != *parDigest ||
            r.figureSha256 != *figureDigest || (!wanted.figure.empty() && figureDigest->empty()))
            continue;
        return r;
    }
    return std::nullopt;
}

std::optional<std::string> BatchSimulator::recordedOwner(const Job& job, const std::string& inputSha256) const {
    const auto found = done_.find(absolutePath(job.wavOutput));
    if (found == done_.end() || found->second.empty()) return std::nullopt;
    const ManifestRow& last = found->second.back();
    if (last.inputSha256 == inputSha256 || absolutePath(last.input) == absolutePath(job.input)) return std::nullopt;
    return last.input;
}

ManifestRow BatchSimulator::startRow(const Job& job) const {
    ManifestRow row;
    row.input = job.input;
    row.output = absolutePath(job.wavOutput);
    row.paramFile = absolutePath(job.paramOutput);
    row.figure = absolutePath(figureOutput(job));
    row.noise = noiseModeName(settings_.noise);
    row.baseSeed = std::to_string(settings_.seed);
    row.params = exactParams(params_);
    row.version = version();
    row.build = buildCommit();
    row.decoders = decoderVersions();
    row.mapSha256 = settings_.mapSha256;
    row.map = settings_.mapText;
    row.earsSha256 = settings_.earsSha256;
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
                                     StimulationPattern* pattern, const ChannelLayout* layout) {
    NoiseGenerator noise(seed);
    return *BlockProcessor(params, kWorkingRate, layout).process(std::move(loaded), noise, {}, pattern);
}

std::pair<Signal, Signal> BatchSimulator::simulateEars(const Signal& left, const Signal& right,
                                                      const SimParams& params, const EarsSetup& ears,
                                                      std::int32_t seed, BinauralSimulator::Patterns* patterns) {
    BinauralSimulator::Stereo stereo = BinauralSimulator(params, ears).process(left, right, seed, patterns);
    return {std::move(stereo.left), std::move(stereo.right)};
}

std::array<SoundViews, 2> BatchSimulator::earsFigureViews(const std::string& name, const std::string& source,
                                                          const SimParams& params, const EarsSetup& setup,
                                                          const Signal& left, const Signal& right,
                                                          std::shared_ptr<const Spectrogram> leftSource,
                                                          std::shared_ptr<const Spectrogram> rightSource,
                                                          BinauralSimulator::Patterns patterns) {
    // Only an implanted ear has a pattern and bands to map.
    const auto earViews = [&](const char* side, const Ear& ear, const Signal& sound,
                              std::shared_ptr<const Spectrogram> spectrogram, const std::optional<ImplantMap>& map,
                              std::optional<StimulationPattern>& pattern) {
        const bool implant = ear.kind == Ear::Kind::Implant;
        std::shared_ptr<const StimulationPattern> kept;
        if (implant && pattern) kept = std::make_shared<const StimulationPattern>(std::move(*pattern));
        SoundViews views = SoundViews::ofProcessed(name + " (" + side + ")", sound, source, std::move(spectrogram),
                                                   std::move(kept), params, map ? &*map : nullptr);
        if (!implant) views.bands.reset();
        return views;
    };
    return {earViews("oreille gauche", setup.ears.left, left, std::move(leftSource), setup.leftMap, patterns.left),
            earViews("oreille droite", setup.ears.right, right, std::move(rightSource), setup.rightMap,
                     patterns.right)};
}

bool BatchSimulator::writeEarsFigure(const Job& job, const std::string& path, const Signal& left,
                                     const Signal& right, std::shared_ptr<const Spectrogram> leftSource,
                                     std::shared_ptr<const Spectrogram> rightSource,
                                     BinauralSimulator::Patterns patterns, std::string& error) const {
    // Both ears side by side, each drawn as a one-ear figure in its half.
    const std::array<SoundViews, 2> views = earsFigureViews(
        fs::path(job.wavOutput).filename().string(), fs::path(job.input).filename().string(), params_,
        *settings_.ears, left, right, std::move(leftSource), std::move(rightSource), std::move(patterns));
    const TimeSpan span{0.0, std::max(views[0].duration, 1e-3)};
    const FigureFormat format = *settings_.figure;
    const double rasterScale = format == FigureFormat::Png ? 1.0 : FigureSize{}.dpi / 72.0;
    FigureSize size;
    size.widthPx *= 2;
    return writeDrawing(
        path, format,
        [&](cairo_t* cr, double width, double height, double pointScale) {
            const FigureStyle style{ColourScale{}, rasterScale};
            for (int ear = 0; ear < 2; ++ear) {
                cairo_save(cr);
                cairo_translate(cr, ear * width / 2, 0.0);
                cairo_rectangle(cr, 0.0, 0.0, width / 2, height);
                cairo_clip(cr);
                drawFigure(cr, views[ear], FigureLayout::arrange(views[ear], width / 2, height, pointScale, span),
                           style);
                cairo_restore(cr);
            }
        },
        error, size);
}

BatchSimulator::Outcome BatchSimulator::runOne(const Job& job) const {
    const auto start = std::chrono::steady_clock::now();
    Outcome outcome;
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

    // A named pipe would block the batch forever, a device never end.
    if (notRegular(job.input)) {
        sink.show(formatText(translate("L'entrée %s n'est pas un fichier ordinaire (tube nommé, périphérique ou "
                                       "dossier) : elle n'est pas lue."),
                             job.input.c_str()));
        return done();
    }
    if (settings_.resume) {
        if (std::optional<ManifestRow> finished = finishedRow(job)) {
            outcome = Outcome{};
            outcome.ok = true;
            outcome.skipped = true;
            outcome.row = std::move(*finished);
            return outcome;
        }
    }

    // Held until the result, its .par and its figure are written: another
    // writer of the same result fails meanwhile instead of overwriting.
    const OutputClaim claim(job.wavOutput);
    if (!claim.mayWrite()) {
        sink.show(claim.busy() ? formatText(translate("Le fichier %s est en cours d'écriture pour une autre entrée ou "
                                                      "par un autre processus ; %s n'est pas traité."),
                                            job.wavOutput.c_str(), job.input.c_str())
                               : claim.error());
        return done();
    }

    const std::string figure = figureOutput(job);
    const std::string mixture = settings_.condition ? NoiseCondition::mixturePath(job.wavOutput) : std::string();
    if (!settings_.force && !settings_.resume) {
        for (const std::string* out : {&job.wavOutput, &job.paramOutput, &figure, &mixture}) {
            if (!out->empty() && exists(*out)) {
                sink.show(formatText(translate("Le fichier %s existe déjà ; --force pour le remplacer."), out->c_str()));
                return done();
            }
        }
    }

    const bool digests = settings_.digests || !settings_.manifest.empty() || settings_.resume ||
                         settings_.noise == NoiseMode::Fresh;
    const std::optional<std::string> inputDigest = digests ? sha256OfFile(job.input) : std::string();
    if (inputDigest) row.inputSha256 = *inputDigest;
    // Resuming replaces unfinished work, never what the manifest last
    // records as another input's result.
    if (inputDigest && settings_.resume && !settings_.force && exists(job.wavOutput)) {
        if (const std::optional<std::string> owner = recordedOwner(job, *inputDigest)) {
            sink.show(formatText(translate("Le fichier %s est le résultat de %s d'après le manifeste ; %s ne le "
                                           "remplace pas (--force pour le remplacer)."),
                                 job.wavOutput.c_str(), owner->c_str(), job.input.c_str()));
            return done();
        }
    }
    if (settings_.ears) {
        // Two ears: one sound per ear in, a two-channel result out.
        std::optional<std::pair<Signal, Signal>> ears = loadSoundPerEar(job.input, sink);
        if (!ears || !inputDigest) {
            if (outcome.messages.empty())
                sink.show(formatText(translate("On n'a pas pu lire le signal du fichier %s"), job.input.c_str()));
            return done();
        }
        row.durationSeconds = shortest(static_cast<double>(ears->first.length()) / kWorkingRate);
        if (ears->first.length() == 0) {
            sink.show(formatText(translate("%s ne contient aucun échantillon : il n'y a rien à simuler, aucun résultat "
                                           "n'est écrit."),
                                 job.input.c_str()));
            return done();
        }
        if (const auto available = availableMemory()) {
            const std::uint64_t needed = BinauralSimulator(params_, *settings_.ears)
                                             .estimatedBytes(ears->first.length(), settings_.figure.has_value());
            if (needed > *available) {
                sink.show(formatText(translate("Pas assez de mémoire pour simuler %s : il faudrait environ %s, %s sont "
                                               "disponibles."),
                                     job.input.c_str(), memoryText(needed).c_str(), memoryText(*available).c_str()));
                return done();
            }
        }
        if (settings_.condition) {
            try {
                *ears = settings_.condition->mixEars(ears->first, ears->second, row);
            } catch (const MetricError& e) {
                sink.show(job.input + " : " + e.what());
                return done();
            }
            // A mono input's mixture is written mono, as without --ears.
            const bool same = std::equal(ears->first.data(), ears->first.data() + ears->first.length(),
                                         ears->second.data());
            if (!(same ? writeWav(ears->first, mixture, sink)
                       : writeStereoWav(ears->first, ears->second, mixture, sink)))
                return done();
        }
        const std::int32_t seed = settings_.noise == NoiseMode::Fresh
                                      ? freshSeed(settings_.seed, *digestFromHex(*inputDigest))
                                      : settings_.seed;
        row.seed = std::to_string(seed);
        // The figure needs only each ear's source spectrogram, not the sources.
        std::shared_ptr<const Spectrogram> leftSource, rightSource;
        if (settings_.figure) {
            leftSource = std::make_shared<const Spectrogram>(Spectrogram::compute(ears->first));
            rightSource = std::make_shared<const Spectrogram>(Spectrogram::compute(ears->second));
        }
        BinauralSimulator::Patterns patterns;
        const auto [left, right] = simulateEars(ears->first, ears->second, params_, *settings_.ears, seed,
                                                settings_.figure ? &patterns : nullptr);
        ears.reset();
        if (!writeStereoWav(left, right, job.wavOutput, sink)) return done();
        if (!writeParamFile(params_, job.paramOutput)) {
            sink.show(formatText(translate("On n'a pas pu écrire le fichier de paramètres %s"), job.paramOutput.c_str()));
            return done();
        }
        if (digests) {
            // Read back under the claim, which no other batch writer gets meanwhile.
            const std::optional<std::string> written = sha256OfFile(job.wavOutput);
            if (!written) {
                sink.show(formatText(translate("On n'a pas pu relire le fichier %s"), job.wavOutput.c_str()));
                return done();
            }
            row.outputSha256 = *written;
            const std::string parText = paramFileText(params_);
            row.parSha256 = toHex(sha256Of(parText.data(), parText.size()));
        }
        if (settings_.figure) {
            std::string error;
            if (!writeEarsFigure(job, figure, left, right, std::move(leftSource), std::move(rightSource),
                                 std::move(patterns), error)) {
                sink.show(error);
                return done();
            }
            if (digests && !recordFigureDigest(figure, row, sink)) return done();
        }
        if (settings_.scorer)
            recordScores(settings_.scorer->scoreEars(job.input, left, right, settings_.ears->ears), row, sink);
        outcome.ok = true;
        outcome.simulated = true;
        return done();
    }
    std::optional<Signal> read = loadSound(job.input, sink);
    if (!read || !inputDigest) {
        if (outcome.messages.empty()) sink.show(formatText(translate("On n'a pas pu lire le signal du fichier %s"), job.input.c_str()));
        return done();
    }
    // Moved out, not copied: a long sound is never held twice.
    Signal loaded = std::move(*read);
    read.reset();
    row.durationSeconds = shortest(static_cast<double>(loaded.length()) / kWorkingRate);
    // An empty result is no success: there is nothing to hear in it.
    if (loaded.length() == 0) {
        sink.show(formatText(translate("%s ne contient aucun échantillon : il n'y a rien à simuler, aucun résultat "
                                       "n'est écrit."),
                             job.input.c_str()));
        return done();
    }

    if (settings_.condition) {
        try {
            loaded = settings_.condition->mix(loaded, row);
        } catch (const MetricError& e) {
            sink.show(job.input + " : " + e.what());
            return done();
        }
        if (!writeWav(loaded, mixture, sink)) return done();
    }

    if (const auto available = availableMemory()) {
        const std::uint64_t needed = BlockProcessor::estimatedBytes(params_, loaded.length(),
                                                                    settings_.layout ? &*settings_.layout : nullptr);
        if (needed > *available) {
            sink.show(formatText(translate("Pas assez de mémoire pour simuler %s : il faudrait environ %s, %s sont "
                                           "disponibles."),
                                 job.input.c_str(), memoryText(needed).c_str(), memoryText(*available).c_str()));
            return done();
        }
    }
    const std::int32_t seed = settings_.noise == NoiseMode::Fresh
                                  ? freshSeed(settings_.seed, *digestFromHex(*inputDigest))
                                  : settings_.seed;
    row.seed = std::to_string(seed);
    if (const std::string warning = SynthesisStage::emptyRangeWarning(params_);
        !warning.empty() && !settings_.layout)
        sink.show(job.input + " : " + warning);

    // The figure needs only the source's spectrogram, not the source, which
    // the simulation consumes.
    std::shared_ptr<const Spectrogram> sourceSpectrogram;
    if (settings_.figure) sourceSpectrogram = std::make_shared<const Spectrogram>(Spectrogram::compute(loaded));
    StimulationPattern pattern;
    Signal result = simulateSound(std::move(loaded), params_, seed, settings_.figure ? &pattern : nullptr,
                                  settings_.layout ? &*settings_.layout : nullptr);

    if (!writeWav(result, job.wavOutput, sink)) return done();
    if (!writeParamFile(params_, job.paramOutput)) {
        sink.show(formatText(translate("On n'a pas pu écrire le fichier de paramètres %s"), job.paramOutput.c_str()));
        return done();
    }
    if (digests) {
        // The bytes this process wrote, whatever another writer may have put there since.
        row.outputSha256 = writtenWavSha256(result);
        const std::string parText = paramFileText(params_);
        row.parSha256 = toHex(sha256Of(parText.data(), parText.size()));
    }
    if (settings_.figure) {
        // The figure of the whole sound, as the views window exports it.
        const SoundViews views = SoundViews::ofProcessed(
            fs::path(job.wavOutput).filename().string(), result, fs::path(job.input).filename().string(),
            std::move(sourceSpectrogram), std::make_shared<const StimulationPattern>(std::move(pattern)), params_,
            settings_.map ? &*settings_.map : nullptr);
        std::string error;
        if (!writeFigure(figure, *settings_.figure, views, {0.0, std::max(views.duration, 1e-3)}, error)) {
            sink.show(error);
            return done();
        }
        if (digests && !recordFigureDigest(figure, row, sink)) return done();
    }
    if (settings_.scorer) recordScores(settings_.scorer->score(job.input, result), row, sink);
    outcome.ok = true;
    outcome.simulated = true;
    return done();
}

BatchSimulator::Outcome BatchSimulator::refuseDuplicate(const Job& job) const {
    Outcome outcome;
    outcome.row = startRow(job);
    outcome.row.processingSeconds = "0.000";
    outcome.messages.push_back(formatText(translate("Le fichier %s est déjà le résultat d'une autre entrée ; %s "
                                                    "n'est pas traité."),
                                          job.wavOutput.c_str(), job.input.c_str()));
    finish(outcome);
    return outcome;
}

BatchSimulator::Summary BatchSimulator::runAll(const std::vector<Job>& jobs, unsigned threads,
                                               const Observer& observer) const {
    const std::vector<bool> duplicate = duplicates(jobs);

    std::mutex observerMutex;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failures{0}, skipped{0}, simulated{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            const Job& job = jobs[i];
            {
                std::lock_guard<std::mutex> lock(observerMutex);
                if (observer.started) observer.started(job);
            }
            const Outcome outcome = duplicate[i] ? refuseDuplicate(job) : runOne(job);
            if (!outcome.ok)
                ++failures;
            else if (outcome.skipped)
                ++skipped;
            else
                ++simulated;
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
    return Summary{simulated, skipped, failures};
}

std::string BatchSimulator::summaryLine(const Summary& summary) {
    const auto count = [](std::size_t n, const char* word) {
        return std::to_string(n) + " " + word + (n >= 2 ? "s" : "");
    };
    return "Bilan : " + count(summary.simulated, "simulée") + ", " + count(summary.skipped, "sautée") + " (déjà faite" +
           (summary.skipped >= 2 ? "s" : "") + "), " + std::to_string(summary.failed) + " en échec.";
}

}  // namespace phonara
