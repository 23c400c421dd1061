// SPDX-License-Identifier: GPL-3.0-or-later
// The sound document without the sound card: loading, deriving, saving.

#include "SoundTestSupport.h"

#include "dsp/SynthesisStage.h"
#include "dsp/WorkingRate.h"
#include "params/ParamFile.h"
#include "sound/SoundDoc.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"
#include "sound/StereoSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

namespace phonara {
namespace {

using test::bytes16;
using test::RecordingSink;
using test::ScratchDir;

double peak(const Signal& s) {
    double m = 0;
    for (double x : s.samples()) m = std::max(m, std::abs(x));
    return m;
}

class SoundDocTest : public ::testing::Test {
protected:
    std::string voice() {
        const std::string path = dir_ / "voix.wav";
        test::sox("-n -r 44100 -b 16 -c 2 {} synth 0.5 sine 300-900 sine 1200", path);
        return path;
    }

    ScratchDir dir_;
    RecordingSink sink_;
};

TEST_F(SoundDocTest, LoadsAtTheWorkingRateScaledToItsPeak) {
    SoundDoc stereo(sink_, voice());
    ASSERT_EQ(stereo.getState(), SoundState::Loaded);
    EXPECT_EQ(stereo.getName(), dir_ / "voix.wav");
    EXPECT_EQ(stereo.signal()->rate(), kWorkingRate);
    EXPECT_EQ(stereo.signal()->length(), 10000u);  // floor(20000 / 44100 * 22050)
    EXPECT_DOUBLE_EQ(peak(*stereo.signal()), 0.9999);

    // At the working rate only the scale changes.
    test::writeWavBytes(dir_ / "mono.wav", {1, 1, 20000, 16}, bytes16({1000, -2000, 500}));
    SoundDoc mono(sink_, dir_ / "mono.wav");
    ASSERT_EQ(mono.getState(), SoundState::Loaded);
    const double k = 0.9999 / (2000 / 32768.0);
    EXPECT_EQ(mono.signal()->samples(),
              (Signal::Samples{1000 / 32768.0 * k, -2000 / 32768.0 * k, 500 / 32768.0 * k}));

    // Eight-bit files load too.
    test::sox("-n -r 8000 -b 8 -e unsigned -c 1 {} synth 0.2 sine 440", dir_ / "eight.wav");
    SoundDoc eight(sink_, dir_ / "eight.wav");
    EXPECT_EQ(eight.getState(), SoundState::Loaded);
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(SoundDocTest, AnEmptyFileLoadsAsAnEmptySound) {
    test::writeWavBytes(dir_ / "empty.wav", {1, 1, 20000, 16}, {});
    SoundDoc doc(sink_, dir_ / "empty.wav");
    EXPECT_EQ(doc.getState(), SoundState::Loaded);
    ASSERT_NE(doc.signal(), nullptr);
    EXPECT_EQ(doc.signal()->length(), 0u);
    // It can be simulated and saved like any other.
    std::unique_ptr<SoundDoc> processed = doc.deriveProcessed(SimParams());
    ASSERT_NE(processed, nullptr);
    EXPECT_EQ(processed->signal()->length(), 0u);
    EXPECT_TRUE(processed->saveAs(dir_ / "empty_cis0.wav"));
}

TEST_F(SoundDocTest, AFailedLoadLeavesAnEmptyDocumentNamedAfterThePath) {
    std::ofstream(dir_ / "notes.wav") << "not a sound";
    const std::string path = dir_ / "notes.wav";
    SoundDoc doc(sink_, path);
    EXPECT_EQ(doc.getState(), SoundState::Empty);
    EXPECT_EQ(doc.getName(), path);
    EXPECT_EQ(doc.signal(), nullptr);
    EXPECT_EQ(sink_.messages, std::vector<std::string>{"On n'a pas pu ouvrir le fichier " + path});

    // Nothing on it may fail, and nothing is written.
    sink_.messages.clear();
    EXPECT_FALSE(doc.play());
    EXPECT_FALSE(doc.save());
    EXPECT_FALSE(doc.saveAs(dir_ / "out.wav"));
    EXPECT_EQ(doc.deriveProcessed(SimParams()), nullptr);
    EXPECT_TRUE(doc.stopRecording());
    EXPECT_EQ(doc.getState(), SoundState::Empty);
    EXPECT_TRUE(sink_.messages.empty());
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"notes.wav"});

    // An empty document may still load a good file.
    EXPECT_TRUE(doc.load(voice()));
    EXPECT_EQ(doc.getState(), SoundState::Loaded);
}

TEST_F(SoundDocTest, LoadAndStopRefuseTheWrongStatesWithoutChangingAnything) {
    SoundDoc doc(sink_, voice());
    const Signal::Samples before = doc.signal()->samples();
    test::writeWavBytes(dir_ / "other.wav", {1, 1, 20000, 16}, bytes16({1, 2, 3}));
    EXPECT_FALSE(doc.load(dir_ / "other.wav"));
    EXPECT_TRUE(doc.stopRecording());
    EXPECT_FALSE(doc.startRecording());
    EXPECT_EQ(doc.getState(), SoundState::Loaded);
    EXPECT_EQ(doc.getName(), dir_ / "voix.wav");
    EXPECT_EQ(doc.signal()->samples(), before);
}

TEST_F(SoundDocTest, DerivedSoundsAreNumberedPerSource) {
    SoundDoc voix(sink_, voice());
    test::sox("-n -r 20000 -b 16 -c 1 {} synth 0.3 sine 500", dir_ / "autre.wav");
    SoundDoc autre(sink_, dir_ / "autre.wav");
    const Signal::Samples source = voix.signal()->samples();

    SimParams params;
    params.n_chan_ci.set(8);
    std::unique_ptr<SoundDoc> first = voix.deriveProcessed(params);
    params.n_chan_ci.set(6);
    std::unique_ptr<SoundDoc> second = voix.deriveProcessed(params);
    std::unique_ptr<SoundDoc> other = autre.deriveProcessed(params);
    std::unique_ptr<SoundDoc> twice = first->deriveProcessed(params);

    EXPECT_EQ(first->getName(), dir_ / "voix_cis0.wav");
    EXPECT_EQ(second->getName(), dir_ / "voix_cis1.wav");
    EXPECT_EQ(other->getName(), dir_ / "autre_cis0.wav");
    EXPECT_EQ(twice->getName(), dir_ / "voix_cis0_cis0.wav");
    EXPECT_EQ(first->sourceName(), dir_ / "voix.wav");
    EXPECT_EQ(twice->sourceName(), dir_ / "voix_cis0.wav");
    EXPECT_EQ(first->getState(), SoundState::Processed);

    // Each keeps its own copy of the parameters it was made with.
    EXPECT_EQ(first->params()->n_chan_ci.get(), 8u);
    EXPECT_EQ(second->params()->n_chan_ci.get(), 6u);
    EXPECT_EQ(voix.params(), nullptr);

    EXPECT_EQ(first->signal()->length(), voix.signal()->length());
    EXPECT_EQ(first->signal()->rate(), kWorkingRate);
    EXPECT_EQ(voix.signal()->samples(), source);
    EXPECT_EQ(voix.getState(), SoundState::Loaded);

    // Each keeps what its views are drawn from: the run's pattern (6
    // channels for `second`) and its source's spectrogram, which outlive
    // the source document.
    EXPECT_EQ(voix.pattern(), nullptr);
    EXPECT_EQ(voix.sourceSpectrogram(), nullptr);
    ASSERT_NE(second->pattern(), nullptr);
    EXPECT_EQ(second->pattern()->channelCount, 6u);
    EXPECT_GT(second->pattern()->frameCount(), 0u);
    ASSERT_NE(second->sourceSpectrogram(), nullptr);
    EXPECT_DOUBLE_EQ(second->sourceSpectrogram()->duration(),
                     static_cast<double>(voix.signal()->length()) / kWorkingRate);
    EXPECT_EQ(twice->sourceSpectrogram()->frameCount(), first->sourceSpectrogram()->frameCount());
}

TEST_F(SoundDocTest, ASilentElectricPartIsSaidAndTheResultKept) {
    SoundDoc voix(sink_, voice());
    SimParams params;
    params.freq_shift.set(true);
    params.length_ci.set(1.0);
    params.n_chan_ci.set(14);
    params.n_inserted_ch.set(1);
    std::unique_ptr<SoundDoc> processed = voix.deriveProcessed(params);
    ASSERT_NE(processed, nullptr);
    EXPECT_EQ(processed->getState(), SoundState::Processed);
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0], SynthesisStage::emptyRangeWarning(params));
    sink_.messages.clear();
    params.n_chan_ci.set(13);
    voix.deriveProcessed(params);
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(SoundDocTest, SavingAProcessedSoundMakesItSavedUnderThePathChosen) {
    SoundDoc voix(sink_, voice());
    std::unique_ptr<SoundDoc> processed = voix.deriveProcessed(SimParams());
    const std::string path = dir_ / "choisi.wav";

    ASSERT_TRUE(processed->writeParamsBeside(path));
    ASSERT_TRUE(processed->saveAs(path));
    EXPECT_EQ(processed->getState(), SoundState::Saved);
    EXPECT_EQ(processed->getName(), path);

    // The file holds the sound exactly as writeWav rounds it.
    ASSERT_TRUE(writeWav(*processed->signal(), dir_ / "reference.wav", sink_));
    EXPECT_EQ(test::slurp(path), test::slurp(dir_ / "reference.wav"));
    // Its parameters lie beside it.
    EXPECT_EQ(test::slurp(dir_ / "choisi.par"), [&] {
        writeParamFile(SimParams(), dir_ / "defaults.par");
        return test::slurp(dir_ / "defaults.par");
    }());
    // A loaded sound has no parameters to write.
    EXPECT_FALSE(voix.writeParamsBeside(dir_ / "voix.wav"));

    // save writes again under the current name.
    std::filesystem::remove(path);
    EXPECT_TRUE(processed->save());
    EXPECT_EQ(test::slurp(path), test::slurp(dir_ / "reference.wav"));
    EXPECT_TRUE(sink_.messages.empty());
}

TEST_F(SoundDocTest, AFailedSaveChangesNothing) {
    SoundDoc voix(sink_, voice());
    std::unique_ptr<SoundDoc> processed = voix.deriveProcessed(SimParams());
    const std::string name = processed->getName();
    const std::string target = dir_ / "missing/x.wav";
    EXPECT_FALSE(processed->saveAs(target));
    EXPECT_EQ(processed->getState(), SoundState::Processed);
    EXPECT_EQ(processed->getName(), name);
    EXPECT_EQ(sink_.messages,
              std::vector<std::string>{"On n'a pas pu ouvrir le fichier " + target + " pour écriture."});

    SoundDoc unnamed(sink_);
    EXPECT_FALSE(unnamed.save());
}

// A two-ear result: named and counted with the mono results of its source,
// saved as a two-channel file whose channels are each ear as 16-bit samples,
// with its parameters beside it.
TEST_F(SoundDocTest, AStereoResultIsSavedAsTwoChannels) {
    SoundDoc voix(sink_, voice());
    const std::uint32_t n = voix.signal()->length();
    Signal left(n, kWorkingRate), right(n, kWorkingRate);
    for (std::uint32_t t = 0; t < n; ++t) {
        left[t] = 0.5 * std::sin(0.01 * t);
        right[t] = t % 7 == 0 ? -0.9 : 0.25;
    }
    std::unique_ptr<SoundDoc> mono = voix.deriveProcessed(SimParams());
    EXPECT_FALSE(mono->isStereo());
    EXPECT_EQ(mono->rightSignal(), nullptr);
    SimParams params;
    params.n_chan_ci.set(8);
    std::unique_ptr<SoundDoc> stereo =
        voix.deriveStereo(params, left, right, [&](const std::string& name) { return name == dir_ / "voix_cis1.wav"; });
    ASSERT_NE(stereo, nullptr);
    EXPECT_TRUE(stereo->isStereo());
    EXPECT_EQ(stereo->getName(), dir_ / "voix_cis2.wav");
    EXPECT_EQ(stereo->sourceName(), dir_ / "voix.wav");
    EXPECT_EQ(stereo->getState(), SoundState::Processed);
    EXPECT_EQ(stereo->signal()->samples(), left.samples());
    EXPECT_EQ(stereo->rightSignal()->samples(), right.samples());
    EXPECT_EQ(stereo->params()->n_chan_ci.get(), 8u);
    EXPECT_EQ(stereo->pattern(), nullptr);
    ASSERT_NE(stereo->sourceSpectrogram(), nullptr);
    EXPECT_EQ(voix.deriveProcessed(SimParams())->getName(), dir_ / "voix_cis3.wav");

    const std::string path = dir_ / "deux.wav";
    ASSERT_TRUE(stereo->writeParamsBeside(path));
    ASSERT_TRUE(stereo->saveAs(path));
    EXPECT_EQ(stereo->getState(), SoundState::Saved);
    const test::WavContent written = test::readWavContent(path);
    EXPECT_EQ(written.channels, 2u);
    EXPECT_EQ(written.rate, kWorkingRate);
    EXPECT_EQ(written.bits, 16u);
    std::vector<std::int16_t> expected;
    for (std::uint32_t t = 0; t < n; ++t) {
        expected.push_back(pcm16Sample(left[t]));
        expected.push_back(pcm16Sample(right[t]));
    }
    EXPECT_EQ(written.samples16, expected);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "deux.par"));

    // A failed save leaves it as it was; ears of different lengths are no result.
    EXPECT_FALSE(stereo->saveAs(dir_ / "missing/x.wav"));
    EXPECT_EQ(stereo->getName(), path);
    EXPECT_EQ(voix.deriveStereo(params, left, Signal(n - 1, kWorkingRate)), nullptr);
    SoundDoc empty(sink_);
    EXPECT_EQ(empty.deriveStereo(params, left, right), nullptr);
}

// Two ears' sounds taken as one document (a stereo result mixed with noise)
// keep their levels relative to each other; simulated with one ear, such a
// document is heard as a two-channel file is loaded: its channels averaged.
TEST_F(SoundDocTest, StereoSamplesKeepTheirEarsAndAreHeardAsATwoChannelFile) {
    const std::string path = dir_ / "deux.wav";
    test::sox("-n -r 20000 -b 16 -c 2 {} synth 0.4 sine 300-900 sine 1200 remix 1 2v0.4", path);
    RecordingSink quiet;
    const std::optional<std::pair<Signal, Signal>> ears = loadSoundPerEar(path, quiet);
    ASSERT_TRUE(ears);
    Signal left = ears->first, right = ears->second;
    for (Signal* s : {&left, &right})
        for (std::uint32_t t = 0; t < s->length(); ++t) (*s)[t] *= 0.5;

    SoundDoc stereo(sink_);
    ASSERT_TRUE(stereo.takeStereoSamples(left, right, "voix_snr0.wav"));
    EXPECT_TRUE(stereo.isStereo());
    EXPECT_EQ(stereo.getState(), SoundState::Recorded);
    EXPECT_NEAR(peak(*stereo.signal()), 0.9999, 1e-12);
    EXPECT_NEAR(peak(*stereo.rightSignal()) / peak(*stereo.signal()), peak(right) / peak(left), 1e-12);
    EXPECT_FALSE(stereo.takeStereoSamples(left, right, "again.wav"));
    SoundDoc uneven(sink_);
    EXPECT_FALSE(uneven.takeStereoSamples(left, Signal(left.length() - 1, kWorkingRate), "x.wav"));
    EXPECT_EQ(uneven.getState(), SoundState::Empty);

    std::string error;
    const std::optional<Signal> loaded = loadSound(path, error);
    ASSERT_TRUE(loaded) << error;
    const std::shared_ptr<const Signal> mono = stereo.monoSignal();
    ASSERT_EQ(mono->length(), loaded->length());
    // Up to the 16-bit reader's rounding of the channels' mean.
    for (std::uint32_t t = 0; t < mono->length(); ++t) ASSERT_NEAR((*mono)[t], (*loaded)[t], 1e-4) << t;

    std::unique_ptr<SoundDoc> result = stereo.deriveProcessed(SimParams());
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->isStereo());
    EXPECT_EQ(result->getName(), "voix_snr0_cis0.wav");
    EXPECT_EQ(result->sourceSignal()->samples(), mono->samples());
}

}  // namespace
}  // namespace phonara
