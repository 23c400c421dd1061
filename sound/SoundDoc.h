// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One sound held by the main window: loaded from a sound file, recorded from the
// sound card, or derived from another sound by a simulation run.
//
// The samples are a Signal at kWorkingRate, peak-normalised. Documents in the
// states Loaded, Recorded, Processed and Saved hold a signal; Empty and
// Recording hold none. Messages for the user go to the MessageSink given at
// construction, which must outlive the document. Every written file is 16-bit
// PCM at 20000 Hz, written to a temporary file in the target folder and
// renamed into place, so a failed save never destroys an existing file: mono,
// except for the result of a two-ear simulation, which is stereo (left ear
// then right ear) when played and written.
//
// Playing and recording go through WAV files in the system's temporary folder
// ("cis_temp<n>-XXXXXX.wav", n counting the temporary files in use, the rest
// unique to this program run); each is deleted as soon as it has served.
// Names count recordings across all documents: record0.wav, record1.wav...
// A recording that could not be made (no recording device, the device refused
// the format or the recording could not be taken back) says so through the
// MessageSink and leaves the document Empty, named after its recording number.

#include "dsp/Signal.h"
#include "dsp/StimulationPattern.h"
#include "implant/ImplantMap.h"
#include "params/SimParams.h"
#include "sound/MessageSink.h"
#include "sound/SoundState.h"
#include "sound/WaveAudioDevice.h"
#include "views/Spectrogram.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace phonara {

class SoundDoc {
public:
    // An empty document (a new recording; the start of deriveProcessed).
    explicit SoundDoc(MessageSink& messages);
    // Sets the name to `path` and loads it; read the outcome from getState().
    SoundDoc(MessageSink& messages, const std::string& path);
    SoundDoc(const SoundDoc&) = delete;
    SoundDoc& operator=(const SoundDoc&) = delete;
    virtual ~SoundDoc();

    // Only from Empty: loads `path` in any format loadSound reads. The name
    // becomes `path` even when reading fails.
    bool load(const std::string& path);
    // Saves under the current name; false when there is none. Like saveAs.
    bool save();
    // Writes the sound to `path` (needs a signal); on success the name
    // becomes `path` and the state Saved. A failure changes nothing.
    bool saveAs(const std::string& path);
    // Plays the sound to its end; returns when it has finished. False for
    // Empty and Recording, and when the sound could not be played (said
    // through the MessageSink).
    bool play();
    // Starts playing the sound and returns at once; false as play. The sound
    // plays in the background until its end or endPlaying.
    bool startPlaying();
    // True while a playback started by startPlaying is still being heard.
    bool isPlaying() const { return audio_.isPlaying(); }
    // Seconds of the sound handed to the device so far (for a cursor).
    double playedSeconds() const;
    // Stops the playback if it still runs and releases the device; does
    // nothing when there is none. The destructor does it too.
    void endPlaying();
    // Only from Empty: starts recording mono 16-bit at kWorkingRate, names
    // the document "record<n>.wav" and returns at once. When the device
    // cannot record, says so, stays Empty (with that name) and returns false.
    bool startRecording();
    // Only from Empty: takes `samples` (at kWorkingRate, e.g. what live
    // listening heard) as a new recording named "record<n>.wav", normalised
    // as recordings are: Recorded. False, changing nothing, from any other
    // state or for a sound without samples.
    bool takeRecording(const Signal& samples);
    // Only from Empty: takes `samples` (at kWorkingRate, e.g. a sound mixed
    // with noise) under `name`, normalised as recordings are: Recorded, so it
    // is unsaved until written. False, changing nothing, from any other state
    // or for a sound without samples.
    bool takeSamples(const Signal& samples, const std::string& name);
    // The same for two ears' sounds of the same length (e.g. a stereo result
    // mixed with noise): a stereo Recorded document, both ears scaled by one
    // factor so that the louder peak is 0.9999 and their levels stay
    // relative to each other. False, changing nothing, from any other state,
    // for sounds without samples or of different lengths.
    bool takeStereoSamples(const Signal& left, const Signal& right, const std::string& name);
    // Ends a recording and takes its samples: Recorded, or Empty when they
    // could not be taken back (said through the MessageSink). Any other
    // state: nothing happens. Returns true.
    bool stopRecording();
    // A new Processed document named after this one ("voix.wav" gives
    // "voix_cis0.wav", then "voix_cis1.wav"), holding a copy of `params`,
    // the run's stimulation pattern, this sound's spectrogram and its
    // samples, shared rather than copied (its views and scores then outlive
    // this document, which frees its samples only with its last result).
    // A stereo document is simulated as its monoSignal(), which becomes the
    // result's source. nullptr when this document holds no signal (Empty,
    // Recording).
    std::unique_ptr<SoundDoc> deriveProcessed(const SimParams& params);
    // The same with the simulation's `result` and its stimulation `pattern`
    // already computed (the window runs it off the GUI thread, from
    // signal()): names and counts it as above, skipping the numbers whose
    // name `taken` says is in use (the window's other sounds).
    // `heard` is the sound the run was made from when it is not signal()
    // (a stereo document's monoSignal()); null: signal(), or for a stereo
    // document its monoSignal(). It becomes the result's source.
    std::unique_ptr<SoundDoc> deriveProcessed(const SimParams& params, Signal result,
                                              StimulationPattern pattern,
                                              const std::function<bool(const std::string&)>& taken = {},
                                              std::shared_ptr<const Signal> heard = nullptr);
    // The same for a two-ear simulation: a stereo Processed document whose
    // signal() is the left ear and rightSignal() the right ear (same length).
    // It has no stimulation pattern; names and counts as above; its source
    // is signal(), or a stereo document's monoSignal().
    std::unique_ptr<SoundDoc> deriveStereo(const SimParams& params, Signal left, Signal right,
                                           const std::function<bool(const std::string&)>& taken = {});
    // Writes this document's parameters (a processed sound) as the parameter
    // file beside the sound file `soundPath` (same folder and base name,
    // ".par"). False when the document has no parameters or writing failed;
    // says nothing. The window calls it just before saving a Processed sound.
    bool writeParamsBeside(const std::string& soundPath) const;
    // The same, with the system's reason for a failure in `reason`.
    bool writeParamsBeside(const std::string& soundPath, std::string& reason) const;

    std::string getName() const { return name_; }
    SoundState getState() const { return state_; }
    // For a processed sound: the name of its source and the parameters used.
    const std::string& sourceName() const { return sourceName_; }
    const SimParams* params() const { return params_ ? &*params_ : nullptr; }
    // The samples; for a stereo result, the left ear's.
    const Signal* signal() const { return signal_.get(); }
    // A stereo result's right ear; null for every mono document.
    const Signal* rightSignal() const { return right_.get(); }
    bool isStereo() const { return right_ != nullptr; }
    // The sound as one channel: signal(), or a stereo document's two ears
    // averaged and scaled to a peak of 0.9999, as a two-channel file is
    // loaded; null when there is no signal.
    std::shared_ptr<const Signal> monoSignal() const;
    // For a processed sound: its source's samples, shared with the source
    // (what its scores are computed against); null otherwise.
    std::shared_ptr<const Signal> sourceSignal() const { return sourceSignal_; }
    // For a processed sound: what its views are drawn from; null otherwise.
    std::shared_ptr<const StimulationPattern> pattern() const { return pattern_; }
    std::shared_ptr<const Spectrogram> sourceSpectrogram() const { return sourceSpectrogram_; }
    // For a processed sound made with an implant map: that map (its pictures
    // show its bands and places); null for the parameters' own implant.
    const ImplantMap* map() const { return map_ ? &*map_ : nullptr; }
    void setMap(const ImplantMap& map) { map_ = map; }

    // Puts the shared temporary-file and recording counters back to 0 (tests).
    static void resetCounters();

private:
    // The temporary WAV file of a playback or a recording.
    void makeTempPath();
    void dropTempPath();
    // Writes the samples (both ears for a stereo result) as a WAV file.
    bool writeSamples(const std::string& path);
    // A new Processed document derived from this one with `params`, named
    // and counted as deriveProcessed says, its source `heard` (null: see
    // deriveProcessed); the caller gives it its samples.
    std::unique_ptr<SoundDoc> derive(const SimParams& params, const std::function<bool(const std::string&)>& taken,
                                     std::shared_ptr<const Signal> heard);

    MessageSink& messages_;
    SoundState state_ = SoundState::Empty;
    std::string name_;
    std::string tempPath_;
    std::string sourceName_;
    // Shared so that a processed sound can keep its source's samples
    // without a copy; never changed once set.
    std::shared_ptr<const Signal> signal_;
    std::shared_ptr<const Signal> sourceSignal_;
    std::shared_ptr<const Signal> right_;  // a stereo result's right ear
    std::optional<SimParams> params_;
    std::shared_ptr<const StimulationPattern> pattern_;
    std::shared_ptr<const Spectrogram> sourceSpectrogram_;
    std::optional<ImplantMap> map_;
    WaveAudioDevice audio_;
    std::uint32_t derivedCount_ = 0;
    bool playing_ = false;  // the device is open for a background playback
};

}  // namespace phonara
