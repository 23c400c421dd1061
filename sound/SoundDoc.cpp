// SPDX-License-Identifier: GPL-3.0-or-later
#include "sound/SoundDoc.h"

#include "dsp/BlockProcessor.h"
#include "dsp/PeakNormaliser.h"
#include "dsp/SynthesisStage.h"
#include "dsp/WorkingRate.h"
#include "i18n/Translate.h"
#include "params/ParamFile.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"
#include "sound/StereoSound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace phonara {

namespace {

// Shared by all documents. Only the GUI thread touches them in the program;
// atomics keep other users (tests, tools) safe.
std::atomic<std::uint32_t> tempCounter{0};    // temporary files in use
std::atomic<std::uint32_t> recordCounter{0};  // recordings started

std::string temporaryFolder() {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : folder.string();
}

}  // namespace

SoundDoc::SoundDoc(MessageSink& messages) : messages_(messages) {}

SoundDoc::SoundDoc(MessageSink& messages, const std::string& path) : messages_(messages) {
    name_ = path;
    load(path);
}

SoundDoc::~SoundDoc() {
    // A document closed while recording: the device stops with audio_; the
    // temporary file must not outlive the program.
    if (!tempPath_.empty()) dropTempPath();
}

void SoundDoc::resetCounters() {
    tempCounter = 0;
    recordCounter = 0;
}

void SoundDoc::makeTempPath() {
    const std::uint32_t n = tempCounter++;
    // The number keeps simultaneous files apart within this program; the
    // random part, from mkstemps, keeps them apart from every other program.
    std::string pattern = temporaryFolder() + "/cis_temp" + std::to_string(n) + "-XXXXXX.wav";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemps(buffer.data(), 4);
    if (fd >= 0) {
        ::close(fd);
        tempPath_ = buffer.data();
    } else {
        // Writing to it will fail and say so with this name.
        tempPath_ = pattern;
    }
}

void SoundDoc::dropTempPath() {
    std::remove(tempPath_.c_str());
    tempPath_.clear();
    --tempCounter;
}

bool SoundDoc::writeSamples(const std::string& path) {
    if (right_) return writeStereoWav(*signal_, *right_, path, messages_);
    return writeWav(*signal_, path, messages_);
}

bool SoundDoc::load(const std::string& path) {
    if (state_ != SoundState::Empty) return false;
    std::optional<Signal> read = loadSound(path, messages_);
    if (read) signal_ = std::make_shared<const Signal>(std::move(*read));
    name_ = path;
    if (!read) return false;
    state_ = SoundState::Loaded;
    return true;
}

bool SoundDoc::saveAs(const std::string& path) {
    if (!signal_) return false;
    if (!writeSamples(path)) return false;
    state_ = SoundState::Saved;
    name_ = path;
    return true;
}

bool SoundDoc::save() {
    if (name_.empty()) return false;
    const std::string path = name_;
    return saveAs(path);
}

bool SoundDoc::play() {
    if (state_ == SoundState::Empty || state_ == SoundState::Recording || !signal_) return false;
    makeTempPath();
    bool played = false;
    if (writeSamples(tempPath_)) {
        played = audio_.open(tempPath_) && audio_.play();
        const WaveAudioDevice::Result result = audio_.lastResult();
        audio_.close();
        if (!played) {
            messages_.show(translate("On n'a pas pu jouer le son."));
            messages_.show(result.message);
        }
    }
    dropTempPath();
    return played;
}

bool SoundDoc::startPlaying() {
    endPlaying();
    if (state_ == SoundState::Empty || state_ == SoundState::Recording || !signal_) return false;
    makeTempPath();
    bool started = false;
    if (writeSamples(tempPath_)) {
        // The device reads the whole file when it opens it: the file can go at once.
        const bool opened = audio_.open(tempPath_);
        started = opened && audio_.startPlaying();
        const WaveAudioDevice::Result result = audio_.lastResult();
        if (!started) {
            if (opened) audio_.close();
            messages_.show(translate("On n'a pas pu jouer le son."));
            messages_.show(result.message);
        }
    }
    dropTempPath();
    playing_ = started;
    return started;
}

double SoundDoc::playedSeconds() const {
    return playing_ ? static_cast<double>(audio_.playedFrames()) / kWorkingRate : 0.0;
}

void SoundDoc::endPlaying() {
    if (!playing_) return;
    audio_.stopPlaying();
    audio_.close();
    playing_ = false;
}

bool SoundDoc::startRecording() {
    if (state_ != SoundState::Empty) return false;
    makeTempPath();
    const bool opened = audio_.open("");
    const bool started = opened && audio_.record(1, kWorkingRate, 16);
    name_ = "record" + std::to_string(recordCounter++) + ".wav";
    if (!started) {
        const WaveAudioDevice::Result result = audio_.lastResult();
        if (opened) audio_.close();
        dropTempPath();
        messages_.show(translate("On n'a pas pu commencer l'enregistrement."));
        messages_.show(result.message);
        return false;
    }
    state_ = SoundState::Recording;
    return true;
}

bool SoundDoc::takeRecording(const Signal& samples) {
    if (state_ != SoundState::Empty || samples.length() == 0) return false;
    name_ = "record" + std::to_string(recordCounter++) + ".wav";
    signal_ = std::make_shared<const Signal>(PeakNormaliser().process(samples));
    state_ = SoundState::Recorded;
    return true;
}

bool SoundDoc::takeSamples(const Signal& samples, const std::string& name) {
    if (state_ != SoundState::Empty || samples.length() == 0) return false;
    name_ = name;
    signal_ = std::make_shared<const Signal>(PeakNormaliser().process(samples));
    state_ = SoundState::Recorded;
    return true;
}

bool SoundDoc::takeStereoSamples(const Signal& left, const Signal& right, const std::string& name) {
    if (state_ != SoundState::Empty || left.length() == 0 || left.length() != right.length()) return false;
    double peak = 0.0;
    for (const Signal* s : {&left, &right})
        for (std::uint32_t t = 0; t < s->length(); ++t) peak = std::max(peak, std::fabs((*s)[t]));
    const double scale = peak > 0.0 ? PeakNormaliser::kPeak / peak : 1.0;
    Signal l = left, r = right;
    for (Signal* s : {&l, &r})
        for (std::uint32_t t = 0; t < s->length(); ++t) (*s)[t] *= scale;
    name_ = name;
    signal_ = std::make_shared<const Signal>(std::move(l));
    right_ = std::make_shared<const Signal>(std::move(r));
    state_ = SoundState::Recorded;
    return true;
}

bool SoundDoc::stopRecording() {
    if (state_ != SoundState::Recording) return true;
    audio_.stop();
    const bool saved = audio_.save(tempPath_);
    const WaveAudioDevice::Result result = audio_.lastResult();
    audio_.close();
    if (saved) {
        std::optional<Signal> read = readWav(tempPath_, messages_);
        if (read) {
            PeakNormaliser().processInPlace(*read);
            signal_ = std::make_shared<const Signal>(std::move(*read));
        }
    } else {
        messages_.show(translate("On n'a pas pu récupérer l'enregistrement."));
        messages_.show(result.message);
    }
    dropTempPath();
    state_ = signal_ ? SoundState::Recorded : SoundState::Empty;
    return true;
}

std::unique_ptr<SoundDoc> SoundDoc::deriveProcessed(const SimParams& params) {
    if (!signal_) return nullptr;
    const std::shared_ptr<const Signal> heard = monoSignal();
    StimulationPattern pattern;
    std::optional<Signal> result =
        BlockProcessor(params, kWorkingRate).process(*heard, NoiseGenerator::shared(), {}, &pattern);
    return deriveProcessed(params, std::move(*result), std::move(pattern), {}, heard);
}

std::unique_ptr<SoundDoc> SoundDoc::derive(const SimParams& params,
                                           const std::function<bool(const std::string&)>& taken,
                                           std::shared_ptr<const Signal> heard) {
    auto derived = std::make_unique<SoundDoc>(messages_);
    while (taken && taken(derivedName(name_, derivedCount_))) ++derivedCount_;
    derived->name_ = derivedName(name_, derivedCount_);
    derived->sourceName_ = name_;
    derived->params_.emplace(params);
    derived->sourceSignal_ = heard ? std::move(heard) : monoSignal();
    derived->sourceSpectrogram_ = std::make_shared<const Spectrogram>(Spectrogram::compute(*derived->sourceSignal_));
    // The result is kept as it is, but a silent electric part must not pass
    // unnoticed.
    if (const std::string warning = SynthesisStage::emptyRangeWarning(params); !warning.empty())
        messages_.show(warning);
    ++derivedCount_;
    derived->state_ = SoundState::Processed;
    return derived;
}

std::unique_ptr<SoundDoc> SoundDoc::deriveProcessed(const SimParams& params, Signal result,
                                                    StimulationPattern pattern,
                                                    const std::function<bool(const std::string&)>& taken,
                                                    std::shared_ptr<const Signal> heard) {
    if (!signal_) return nullptr;
    std::unique_ptr<SoundDoc> derived = derive(params, taken, std::move(heard));
    derived->signal_ = std::make_shared<const Signal>(std::move(result));
    derived->pattern_ = std::make_shared<const StimulationPattern>(std::move(pattern));
    return derived;
}

std::unique_ptr<SoundDoc> SoundDoc::deriveStereo(const SimParams& params, Signal left, Signal right,
                                                 const std::function<bool(const std::string&)>& taken) {
    if (!signal_ || left.length() != right.length()) return nullptr;
    std::unique_ptr<SoundDoc> derived = derive(params, taken, nullptr);
    derived->signal_ = std::make_shared<const Signal>(std::move(left));
    derived->right_ = std::make_shared<const Signal>(std::move(right));
    return derived;
}

std::shared_ptr<const Signal> SoundDoc::monoSignal() const {
    if (!right_ || !signal_) return signal_;
    // As the loader averages a two-channel file's channels.
    Signal mono(signal_->length(), signal_->rate());
    for (std::uint32_t t = 0; t < mono.length(); ++t) mono[t] = 0.5 * ((*signal_)[t] + (*right_)[t]);
    PeakNormaliser().processInPlace(mono);
    return std::make_shared<const Signal>(std::move(mono));
}

bool SoundDoc::writeParamsBeside(const std::string& soundPath) const {
    std::string reason;
    return writeParamsBeside(soundPath, reason);
}

bool SoundDoc::writeParamsBeside(const std::string& soundPath, std::string& reason) const {
    if (!params_) return false;
    return writeParamFile(*params_, paramFilePath(soundPath), reason);
}

}  // namespace phonara
