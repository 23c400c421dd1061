// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The listening test's window: an adaptive test of the speech reception
// threshold (the SNR at which half the trials are understood), through the
// simulation with the parameters, map and ears of the moment, or unprocessed
// for a baseline. Two kinds of material:
// - digit triplets, answered by the listener alone with the large buttons or
//   the keyboard (digits, Backspace, Return); the triplet is never shown;
// - a sentence list, scored by an experimenter: the listener repeats the
//   sentence aloud, the experimenter shows its words (Space or "Montrer la
//   phrase") only then, marks those repeated correctly (clicks or keys 1-9,
//   0 for the tenth) and validates (Return). The words are not in the
//   window before that: nothing on screen gives the sentence away.
// Only whether the answer was right appears, on the plot, once given.
//
// The settings (material, processing, trials, seed, listener) are taken when
// "Commencer" is pressed and copied: changing the main window's parameters
// during a run changes nothing in it. Each trial plays its sound once (in
// stereo when it went through two ears) and the next trial starts as soon as
// the answer is in.
//
// Trial sounds are made ahead on a StimulusQueue worker (both sounds the next
// answer may choose); the worker never touches a window. After every answer
// the run is written to an automatic save file, so a closed window or a
// crash loses nothing; "Enregistrer les résultats..." writes it where the
// user chooses. "Comparer des résultats..." plots saved runs together.

#include "binaural/EarsSetup.h"
#include "implant/ImplantMap.h"
#include "listening/AdaptiveTrack.h"
#include "listening/DigitTriplet.h"
#include "listening/SentenceMaterial.h"
#include "listening/TestRecord.h"
#include "params/SimParams.h"
#include "sound/WaveAudioDevice.h"
#include "views/TrackPlot.h"

#include <wx/frame.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxButton;
class wxCheckBox;
class wxDirPickerCtrl;
class wxKeyEvent;
class wxRadioButton;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;
class wxToggleButton;
class wxSizer;

namespace phonara {

class StimulusQueue;
class TrackCanvas;

class ListeningTestFrame : public wxFrame {
public:
    // `params`, `map` and `ears` are the main window's now (copied); `map`
    // empty or "Paramètres" simulates the parameters' own implant. With
    // `ears`, simulated trials go through them (an implanted ear without a
    // map of its own takes `map`) and play in stereo; without, they are one
    // simulation played in both ears.
    ListeningTestFrame(wxWindow* parent, const SimParams& params, const std::optional<ImplantMap>& map,
                       const std::optional<EarsSetup>& ears = std::nullopt);
    ~ListeningTestFrame() override;

    // The folder of the demonstration digits found at start (working
    // directory, installed copy, build folder), or empty.
    static std::string demoDigitsFolder();
    // The same for the demonstration sentences (phrases-demo).
    static std::string demoSentencesFolder();

    // For tests: the controls and the state of the run.
    wxButton* startButton() const { return startButton_; }
    wxSpinCtrl* trialsControl() const { return trials_; }
    wxTextCtrl* seedControl() const { return seed_; }
    wxTextCtrl* listenerControl() const { return listener_; }
    wxRadioButton* unprocessedChoice() const { return unprocessed_; }
    wxRadioButton* demoSentencesChoice() const { return demoSentences_; }
    // The words of the sentence being scored, once shown (none before).
    const std::vector<wxToggleButton*>& wordButtons() const { return wordButtons_; }
    // The sound of the last trial played had one channel per ear.
    bool lastTrialStereo() const { return lastTrialStereo_; }
    TrackCanvas* canvas() const { return canvas_; }
    bool running() const { return running_; }
    const TestRecord& record() const { return record_; }
    const std::string& autoSavePath() const { return autoSavePath_; }
    // The trials' sounds as played, for tests (the last one).
    std::size_t trialsPlayed() const { return trialsPlayed_; }
    const wxString& statusText() const { return status_; }
    // Starts a run with the settings shown; false with a message box when
    // the material cannot be used.
    bool startRun();
    // Plots the results files `paths` together (one listener's runs); false
    // with a message when one cannot be read.
    bool compareFiles(const std::vector<std::string>& paths);

    enum { ID_START = wxID_HIGHEST + 1, ID_SAVE, ID_COMPARE, ID_EXPORT, ID_VALIDATE, ID_ERASE, ID_REVEAL, ID_DIGIT0 };

private:
    void buildControls();
    void setSettingsEnabled(bool on);
    void presentTrial();
    void answer();
    void finishRun();
    void addDigit(int digit);
    bool loadDigitRun(const std::string& folder, std::uint64_t seed);
    bool loadSentenceRun(const std::string& folder, std::uint64_t seed, int trials);
    void revealSentence();
    void toggleWord(std::size_t word);
    void clearWords();
    void showAnswerPanel();
    void eraseDigit();
    void showTyped();
    void showPlot();
    void setStatus(const wxString& text);
    void stopSound();
    void autoSave();

    void OnStart(wxCommandEvent& event);
    void OnDigit(wxCommandEvent& event);
    void OnErase(wxCommandEvent& event);
    void OnValidate(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnCompare(wxCommandEvent& event);
    void OnExport(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnReveal(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    SimParams params_;
    std::optional<ImplantMap> map_;
    std::optional<EarsSetup> ears_;

    wxRadioButton* demoMaterial_ = nullptr;
    wxRadioButton* folderMaterial_ = nullptr;
    wxDirPickerCtrl* folder_ = nullptr;
    wxRadioButton* demoSentences_ = nullptr;
    wxRadioButton* sentenceMaterial_ = nullptr;
    wxDirPickerCtrl* sentenceFolder_ = nullptr;
    wxRadioButton* simulated_ = nullptr;
    wxRadioButton* unprocessed_ = nullptr;
    wxSpinCtrl* trials_ = nullptr;
    wxTextCtrl* seed_ = nullptr;
    wxTextCtrl* listener_ = nullptr;
    wxButton* startButton_ = nullptr;
    wxStaticText* typed_ = nullptr;
    wxStaticText* progress_ = nullptr;
    std::vector<wxButton*> digitButtons_;
    wxButton* eraseButton_ = nullptr;
    wxButton* validateButton_ = nullptr;
    wxSizer* keypad_ = nullptr;
    // The experimenter's side of a sentence trial: the words, shown on demand.
    wxSizer* sentenceArea_ = nullptr;
    wxSizer* wordsSizer_ = nullptr;
    wxWindow* wordsParent_ = nullptr;
    wxButton* revealButton_ = nullptr;
    wxButton* sentenceValidate_ = nullptr;
    std::vector<wxToggleButton*> wordButtons_;
    wxButton* saveButton_ = nullptr;
    wxButton* exportButton_ = nullptr;
    TrackCanvas* canvas_ = nullptr;
    wxString status_;

    // The run.
    bool running_ = false;
    bool answering_ = false;
    std::unique_ptr<StimulusQueue> queue_;
    TestMaterial runMaterial_ = TestMaterial::Digits;
    std::vector<DigitTriplet> trialList_;
    std::vector<Sentence> sentences_;  // a sentence run's, in the order presented
    std::size_t trialCount_ = 0;
    std::function<Signal(double snrDb, std::size_t index)> mix_;  // the run's mixtures, on the worker
    bool sentenceShown_ = false;
    AdaptiveTrack track_;
    TestRecord record_;
    std::string typedAnswer_;
    std::chrono::steady_clock::time_point runStart_;
    std::string autoSavePath_;
    std::size_t trialsPlayed_ = 0;
    bool lastTrialStereo_ = false;
    // The trials' sound: one playback at a time, on this thread only.
    WaveAudioDevice audio_;
    bool audioOpen_ = false;
    // Runs loaded for comparison, shown instead of the current run.
    std::vector<PlottedRun> compared_;
    std::string comparedTitle_;
};

}  // namespace phonara
