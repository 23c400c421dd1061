// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The listening test's window: an adaptive digit-triplet test of the speech
// reception threshold (the SNR at which half the triplets are understood),
// through the simulation with the parameters and map of the moment, or
// unprocessed for a baseline.
//
// The settings (material, processing, trials, seed, listener) are taken when
// "Commencer" is pressed and copied: changing the main window's parameters
// during a run changes nothing in it. Each trial plays its triplet once; the
// listener answers with the large buttons or the keyboard (digits,
// Backspace, Return) and the next trial starts at once. The triplet is never
// shown: only whether the answer was right appears, on the plot, once given.
//
// Trial sounds are made ahead on a StimulusQueue worker (both sounds the next
// answer may choose); the worker never touches a window. After every answer
// the run is written to an automatic save file, so a closed window or a
// crash loses nothing; "Enregistrer les résultats..." writes it where the
// user chooses. "Comparer des résultats..." plots saved runs together.

#include "implant/ImplantMap.h"
#include "listening/AdaptiveTrack.h"
#include "listening/DigitTriplet.h"
#include "listening/TestRecord.h"
#include "params/SimParams.h"
#include "sound/WaveAudioDevice.h"
#include "views/TrackPlot.h"

#include <wx/frame.h>

#include <chrono>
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

namespace phonara {

class StimulusQueue;
class TrackCanvas;

class ListeningTestFrame : public wxFrame {
public:
    // `params` and `map` are the main window's now (copied); `map` empty or
    // "Paramètres" simulates the parameters' own implant.
    ListeningTestFrame(wxWindow* parent, const SimParams& params, const std::optional<ImplantMap>& map);
    ~ListeningTestFrame() override;

    // The folder of the demonstration digits found at start (working
    // directory, installed copy, build folder), or empty.
    static std::string demoDigitsFolder();

    // For tests: the controls and the state of the run.
    wxButton* startButton() const { return startButton_; }
    wxSpinCtrl* trialsControl() const { return trials_; }
    wxTextCtrl* seedControl() const { return seed_; }
    wxTextCtrl* listenerControl() const { return listener_; }
    wxRadioButton* unprocessedChoice() const { return unprocessed_; }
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

    enum { ID_START = wxID_HIGHEST + 1, ID_SAVE, ID_COMPARE, ID_EXPORT, ID_VALIDATE, ID_ERASE, ID_DIGIT0 };

private:
    void buildControls();
    void setSettingsEnabled(bool on);
    void presentTrial();
    void answer();
    void finishRun();
    void addDigit(int digit);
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
    void OnClose(wxCloseEvent& event);

    SimParams params_;
    std::optional<ImplantMap> map_;

    wxRadioButton* demoMaterial_ = nullptr;
    wxRadioButton* folderMaterial_ = nullptr;
    wxDirPickerCtrl* folder_ = nullptr;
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
    wxButton* saveButton_ = nullptr;
    wxButton* exportButton_ = nullptr;
    TrackCanvas* canvas_ = nullptr;
    wxString status_;

    // The run.
    bool running_ = false;
    bool answering_ = false;
    std::unique_ptr<StimulusQueue> queue_;
    std::vector<DigitTriplet> trialList_;
    AdaptiveTrack track_;
    TestRecord record_;
    std::string typedAnswer_;
    std::chrono::steady_clock::time_point runStart_;
    std::string autoSavePath_;
    std::size_t trialsPlayed_ = 0;
    // The trials' sound: one playback at a time, on this thread only.
    WaveAudioDevice audio_;
    bool audioOpen_ = false;
    // Runs loaded for comparison, shown instead of the current run.
    std::vector<PlottedRun> compared_;
    std::string comparedTitle_;
};

}  // namespace phonara
