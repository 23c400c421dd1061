#pragma once
// One sound held by the main window: loaded from a WAV file, recorded from the
// sound card, or derived from another sound by a simulation run.
//
// The samples are a Signal at kWorkingRate, peak-normalised. Documents in the
// states Loaded, Recorded, Processed and Saved hold a signal; Empty and
// Recording hold none. Messages for the user go to the MessageSink given at
// construction, which must outlive the document. Every written file is mono
// 16-bit PCM at 20000 Hz, written to a temporary file in the target folder and
// renamed into place, so a failed save never destroys an existing file.

#include "dsp/Signal.h"
#include "params/SimParams.h"
#include "sound/MessageSink.h"
#include "sound/SoundState.h"
#include "sound/WaveAudioDevice.h"

#include <cstdint>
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

    bool load(const std::string& path);
    bool save();
    bool saveAs(const std::string& path);
    // Plays the sound to its end; returns when it has finished.
    bool play();
    // Starts recording mono 16-bit at kWorkingRate; returns at once.
    bool startRecording();
    bool stopRecording();
    // A new Processed document named after this one ("voix.wav" gives
    // "voix_cis0.wav", then "voix_cis1.wav"), holding a copy of `params`.
    // Needs a signal.
    std::unique_ptr<SoundDoc> deriveProcessed(const SimParams& params);

    std::string getName() const { return name_; }
    SoundState getState() const { return state_; }
    // For a processed sound: the name of its source and the parameters used.
    const std::string& sourceName() const { return sourceName_; }
    const SimParams* params() const { return params_ ? &*params_ : nullptr; }
    const Signal* signal() const { return signal_ ? &*signal_ : nullptr; }

    // Puts the shared temporary-file and recording counters back to 0 (tests).
    static void resetCounters();

private:
    MessageSink& messages_;
    SoundState state_ = SoundState::Empty;
    std::string name_;
    std::string tempPath_;
    std::string sourceName_;
    std::optional<Signal> signal_;
    std::optional<SimParams> params_;
    WaveAudioDevice audio_;
    std::uint32_t derivedCount_ = 0;
};

}  // namespace phonara
