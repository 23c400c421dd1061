// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/ResultScorer.h"

#include "dsp/OutputDelay.h"
#include "dsp/WorkingRate.h"
#include "i18n/Translate.h"
#include "metrics/Intelligibility.h"
#include "metrics/MetricError.h"
#include "sound/SoundLoader.h"
#include "sound/StereoSound.h"
#include "sound/MessageSink.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace phonara {

namespace fs = std::filesystem;

namespace {

std::string fourDecimals(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

}  // namespace

ResultScorer::ResultScorer(const SimParams& params, std::optional<std::string> referenceFile,
                           std::optional<std::string> referenceDir)
    : file_(std::move(referenceFile)),
      dir_(std::move(referenceDir)),
      delay_(static_cast<std::uint32_t>(std::lround(outputDelaySeconds(params, kWorkingRate) * kWorkingRate))) {}

std::string ResultScorer::referenceFor(const std::string& input, std::string& error) const {
    if (file_) return *file_;
    if (!dir_) return input;
    const fs::path name = fs::path(input).filename();
    std::error_code ec;
    if (fs::is_regular_file(fs::path(*dir_) / name, ec)) return (fs::path(*dir_) / name).string();
    // The same name before the extension: a FLAC reference for a WAV input.
    std::vector<fs::path> found;
    for (fs::directory_iterator it(*dir_, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().stem() == name.stem() && it->is_regular_file(ec)) found.push_back(it->path());
    if (found.size() == 1) return found.front().string();
    error = formatText(found.empty() ? translate("aucune référence nommée %s dans %s")
                                     : translate("plusieurs références nommées %s dans %s"),
                       name.stem().string().c_str(), dir_->c_str());
    return {};
}

namespace {

// The three metrics of `output` advanced by `shift` samples against `clean`;
// MetricError when they cannot be computed.
IntelligibilityScores scoresOf(const Signal& clean, const Signal& output, std::uint32_t shift) {
    shift = std::min(shift, output.length());
    const Signal advanced(std::vector<double>(output.data() + shift, output.data() + output.length()), output.rate());
    return intelligibility::all(clean, advanced);
}

class MessageList : public MessageSink {
public:
    void show(const std::string& message) override { messages += (messages.empty() ? "" : " ; ") + message; }
    std::string messages;
};

}  // namespace

ResultScorer::Scores ResultScorer::scoreEars(const std::string& input, const Signal& left, const Signal& right,
                                             const Ears& ears) const {
    Scores scores;
    std::string error;
    const std::string reference = referenceFor(input, error);
    if (reference.empty()) {
        scores.warning = "attention : pas de score pour " + input + " : " + error;
        return scores;
    }
    MessageList messages;
    const std::optional<std::pair<Signal, Signal>> clean = loadSoundPerEar(reference, messages);
    if (!clean) {
        scores.warning = "attention : pas de score pour " + input + " : " +
                         (messages.messages.empty() ? "on n'a pas pu lire " + reference : messages.messages);
        return scores;
    }
    bool any = false;
    const struct {
        const char* name;
        const Ear& ear;
        const Signal& output;
        const Signal& clean;
    } each[] = {{"gauche", ears.left, left, clean->first}, {"droite", ears.right, right, clean->second}};
    for (const auto& e : each) {
        const std::string space = &e == each ? "" : " ";
        try {
            const IntelligibilityScores all =
                scoresOf(e.clean, e.output, e.ear.kind == Ear::Kind::Implant ? delay_ : 0);
            scores.stoi += space + fourDecimals(all.stoi);
            scores.estoi += space + fourDecimals(all.estoi);
            scores.ncm += space + fourDecimals(all.ncm);
            any = true;
        } catch (const MetricError& failure) {
            for (std::string* cell : {&scores.stoi, &scores.estoi, &scores.ncm}) *cell += space + "-";
            scores.warning += std::string(scores.warning.empty() ? "" : " | ") + "attention : pas de score pour " +
                              input + " (oreille " + e.name + ") : " + failure.what();
        }
    }
    if (!any) scores.stoi = scores.estoi = scores.ncm = "";
    return scores;
}

ResultScorer::Scores ResultScorer::score(const std::string& input, const Signal& output) const {
    Scores scores;
    const auto refuse = [&](const std::string& why) {
        scores.warning = formatText(translate("attention : pas de score pour %s : %s"), input.c_str(), why.c_str());
        return scores;
    };
    std::string error;
    const std::string reference = referenceFor(input, error);
    if (reference.empty()) return refuse(error);
    const std::optional<Signal> clean = loadSound(reference, error);
    if (!clean) return refuse(error.empty() ? formatText(translate("on n'a pas pu lire %s"), reference.c_str()) : error);
    // Advanced by the processing's delay; the metrics cut the longer sound to
    // the shorter.
    const std::uint32_t shift = std::min(delay_, output.length());
    const Signal advanced(std::vector<double>(output.data() + shift, output.data() + output.length()), output.rate());
    try {
        const IntelligibilityScores all = intelligibility::all(*clean, advanced);
        scores.stoi = fourDecimals(all.stoi);
        scores.estoi = fourDecimals(all.estoi);
        scores.ncm = fourDecimals(all.ncm);
    } catch (const MetricError& e) {
        return refuse(e.what());
    }
    return scores;
}

}  // namespace phonara
