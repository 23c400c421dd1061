// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's only top-level window: a tree of the sounds in use (opened and
// recorded sounds under one branch, simulation results under the other), the
// menus, the toolbar, the play/stop/record buttons and the simulation button.
//
// The frame owns the current parameter set, the recording timer and the help
// viewer; the tree owns the sounds (each is the data of one item). Every
// handler runs on the GUI thread; a playback blocks it until it finishes, a
// simulation runs on a helper thread behind its progress window (the frame
// disabled meanwhile), a recording runs in the audio device while events go on.

#include "binaural/EarsSetup.h"
#include "implant/ImplantMap.h"
#include "params/SimParams.h"

#include <wx/frame.h>
#include <wx/treebase.h>
#include <wx/weakref.h>

#include <memory>

class wxBitmapButton;
class wxButton;
class wxMenuBar;
class wxMouseEvent;
class wxPanel;
class wxGenericStaticBitmap;
class wxStatusBar;
class wxTimer;
class wxTimerEvent;
class wxToolBar;
class wxTreeCtrl;
class wxTreeEvent;

namespace phonara {

class AboutDialog;
class HelpViewer;
class LiveWindow;
class Signal;
class SoundDoc;
class ViewsFrame;

class MainFrame : public wxFrame {
public:
    // The program's own command and control ids; the others are the
    // toolkit's standard ids (wxID_OPEN, wxID_SAVE, ...). Id 0 is a real
    // command id here.
    enum {
        ID_CONFIGURE_PARAMETERS = 0,
        ID_READ_PARAMETERS = 1,
        ID_SAVE_PARAMETERS = 2,
        ID_PLAY = 3,
        ID_STOP = 4,
        ID_RECORD = 5,
        ID_SIMULATE = 6,
        ID_SOUND_TREE = 7,
        ID_RECORD_TIMER = 8,
        ID_LOGO = 9,
        ID_VIEWS = 10,
        ID_LIVE = 11,
        ID_PLAY_TIMER = 12,
        ID_MAP = 13,
        ID_LISTENING_TEST = 14,
        ID_EARS = 15,
        ID_ADD_NOISE = 40,
        ID_DESCRIBE = 41,
        // The "Langue" choices, apart from the others' numbers.
        ID_LANGUAGE_FRENCH = 50,
        ID_LANGUAGE_ENGLISH = 51,
        ID_LANGUAGE = 52,  // the submenu
    };

    // A recording stops by itself after this time unless stopped earlier.
    static constexpr int kRecordLimitMs = 10000;

    // Always created with wxDEFAULT_FRAME_STYLE, whatever `style` says; the
    // title is replaced by the program's own. Call at start-up, in the
    // working directory that holds the help file phonar.chm.
    MainFrame(wxWindow* parent, wxWindowID id, const wxString& title,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = wxDEFAULT_FRAME_STYLE);
    ~MainFrame() override;

private:
    void buildMenus();
    void buildToolBar();
    void buildControls();
    void arrangeControls();
    void setInitialTexts();
    void fillTree();

    // The sound held by `item`, or null for the root, a branch, a summary line
    // or an invalid item.
    SoundDoc* soundAt(const wxTreeItemId& item) const;
    SoundDoc* selectedSound() const;
    // Enables or disables the eight controls that act on the selected sound.
    void applySelectionRule(const wxTreeItemId& item);
    void setSoundCommandsEnabled(bool on);
    // The sound's name, followed by "*" while it is Recorded or Processed.
    static wxString labelFor(const SoundDoc& sound);
    void addSummaryLines(const wxTreeItemId& item, const SoundDoc& sound);
    void saveSoundAs(const wxTreeItemId& item, SoundDoc& sound);
    // Whether a processed sound's parameter file beside `path` may be
    // written: true when there is none yet, else the user's explicit "Oui".
    bool confirmReplacingParams(const SoundDoc& sound, const std::string& path);
    // Writes a processed sound's parameter file beside `path`, then the sound
    // itself, and says what could not be written.
    void writeSoundAndParams(SoundDoc& sound, const std::string& path, bool asNamed);
    // Whether an open sound is named `name` (derived names must not collide).
    bool nameInUse(const std::string& name) const;
    // The item that holds `sound` now, or an invalid id when it is gone (a
    // modal box lets timers run, and the recording timer may delete items).
    wxTreeItemId itemOf(const SoundDoc* sound) const;
    // Puts the controls back as they are when no recording runs.
    void endRecordingControls();
    void showAboutBox();
    // Ends a background playback if one runs (the sound stops at once) and
    // gives the buttons back; returns whether one ran.
    bool finishPlaying();
    // Adds what live listening heard as a new recorded sound.
    void keepHeard(const Signal& heard);

    // Command handlers.
    void OnConfigureParameters(wxCommandEvent& event);
    void OnOpen(wxCommandEvent& event);
    void openFile(const std::string& path);
    void OnSave(wxCommandEvent& event);
    void OnCloseSound(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnReadParameters(wxCommandEvent& event);
    void OnSaveParameters(wxCommandEvent& event);
    void OnHelpContents(wxCommandEvent& event);
    void OnRecord(wxCommandEvent& event);
    void OnStop(wxCommandEvent& event);
    void OnPlay(wxCommandEvent& event);
    void OnSimulate(wxCommandEvent& event);
    void OnTreeSelectionChanged(wxTreeEvent& event);
    void OnTreeUserInput(wxEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnRecordTimer(wxTimerEvent& event);
    void OnLogoClick(wxMouseEvent& event);
    void OnAboutHighlight(wxMenuEvent& event);
    void OnLive(wxCommandEvent& event);
    void OnPlayTimer(wxTimerEvent& event);
    void OnViews(wxCommandEvent& event);
    void OnMap(wxCommandEvent& event);
    void OnEars(wxCommandEvent& event);
    // The ears of the next simulation with the current map in each implant
    // that has no map of its own; nothing while they simulate as one
    // implant does today (the mono engine then runs).
    std::optional<EarsSetup> twoEarsToSimulate() const;
    // Simulates `source` with two ears and adds the stereo result.
    void simulateEars(SoundDoc& source, const EarsSetup& ears);
    // False, having said so, when a run needing `needed` bytes would not fit
    // in the memory available.
    bool mayTakeMemory(std::uint64_t needed);
    // Says why a run gave nothing: out of memory, or cancelled.
    void sayRunFailed(bool outOfMemory);
    // Adds a new processed sound under the results and selects it.
    wxTreeItemId addResult(std::unique_ptr<SoundDoc> result);
    void OnListeningTest(wxCommandEvent& event);
    void OnAddNoise(wxCommandEvent& event);
    void OnDescribe(wxCommandEvent& event);
    void OnLanguage(wxCommandEvent& event);
    // Live listening follows the current parameters and map.
    void updateLiveListening();
    // The views window, when open, follows the sound of `item` (a summary
    // line stands for its sound).
    void updateViews(const wxTreeItemId& item);

public:
    // The ears of the next simulations ("unilatéral" by default).
    const EarsSetup& currentEars() const { return currentEars_; }
    // The views window, null while it is closed (tests).
    ViewsFrame* viewsWindow() const { return viewsFrame.get(); }
    // Opens each of `paths` as the open dialog does with several files
    // chosen: one item per sound read, one message per failure, the last
    // sound read selected.
    void openFiles(const std::vector<std::string>& paths);

private:

    wxMenuBar* menuBar = nullptr;
    wxStatusBar* statusBar = nullptr;
    wxToolBar* toolBar = nullptr;
    wxTreeCtrl* soundTree = nullptr;
    wxBitmapButton* playButton = nullptr;
    wxBitmapButton* stopButton = nullptr;
    wxBitmapButton* recordButton = nullptr;
    wxButton* simulateButton = nullptr;
    wxPanel* panel = nullptr;
    std::unique_ptr<SimParams> currentParams;
    // The implant map of the next simulations; none: the parameters' implant.
    std::optional<ImplantMap> currentMap;
    // The listener's ears; the default is today's single implant.
    EarsSetup currentEars_ = EarsSetup::of(Ears());
    wxTreeItemId rootItem;
    wxTreeItemId unprocessedItem;
    wxTreeItemId processedItem;
    std::unique_ptr<wxTimer> recordTimer;
    std::unique_ptr<HelpViewer> helpController;
    wxGenericStaticBitmap* logo = nullptr;
    AboutDialog* aboutDialog = nullptr;  // the last about box shown; it destroys itself
    // The item whose sound is being recorded, invalid when none is. Stop and
    // the timer act on it even when another item has been selected since.
    wxTreeItemId recordingItem;
    // Live listening: a button beside record, and its window while it runs.
    wxBitmapButton* liveButton = nullptr;
    LiveWindow* liveWindow = nullptr;
    // The item whose sound plays in the background, invalid when none does;
    // the timer notices the end of the sound.
    wxTreeItemId playingItem;
    std::unique_ptr<wxTimer> playTimer;
    wxWeakRef<ViewsFrame> viewsFrame;  // owned by the toolkit once shown
    // Set when the program moved the selection by itself (after the parameter
    // dialog): the views window then keeps the sound the user chose until the
    // user selects in the tree again.
    bool viewsKeepChoice = false;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace phonara
