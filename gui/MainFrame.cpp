// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/MainFrame.h"

#include "gui/LanguageSetting.h"
#include "i18n/Translate.h"

#include "gui/AboutDialog.h"
#include "gui/AddNoiseDialog.h"
#include "gui/DescribeDialog.h"
#include "gui/EarsDialog.h"
#include "gui/GuiMessageSink.h"
#include "gui/HelpViewer.h"
#include "gui/LiveDeviceDialog.h"
#include "gui/LiveWindow.h"
#include "gui/ParamDialog.h"
#include "gui/Pictures.h"
#include "gui/ListeningTestFrame.h"
#include "gui/MapDialog.h"
#include "gui/SimulationRun.h"
#include "gui/SoundItemData.h"
#include "binaural/BinauralSimulator.h"
#include "dsp/BlockProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "sound/AvailableMemory.h"
#include "gui/ViewsFrame.h"
#include "params/ParamFile.h"
#include "sound/SoundDoc.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"
#include "sound/StereoSound.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/generic/statbmpg.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace phonara {

namespace {

const wchar_t* const kWavWildcard = wxTRANSLATE(L"Fichiers WAV (*.wav)|*.wav");
const wchar_t* const kParamWildcard = wxTRANSLATE(L"Fichier de paramètres (*.par)|*.par");
const wchar_t* const kRecordingLabel = wxTRANSLATE(L"Enregistrement en cours...");

// The open dialog: WAV first, as always; then every format we read, each
// extension in both cases since the file chooser may match case-sensitively.
wxString openWildcard()
{
    wxString shown, patterns;
    for (const std::string& ext : soundFileExtensions()) {
        const wxString lower = L"*." + wxString::FromUTF8(ext.c_str());
        shown += (shown.empty() ? L"" : L";") + lower;
        patterns += (patterns.empty() ? L"" : L";") + lower + L";" + lower.Upper();
    }
    // The three entries in one text, so that each language orders its own.
    return wxString::Format(_(L"%s|Tous les sons (%s)|%s|Tous les fichiers (*)|*"),
                            wxGetTranslation(kWavWildcard), shown, patterns);
}

std::string toPath(const wxString& path) { return std::string(path.utf8_str()); }
wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// The file name without directory and extension.
wxString baseNameOf(const std::string& name)
{
    wxString base;
    wxFileName::SplitPath(fromUtf8(name), nullptr, &base, nullptr);
    return base;
}

// "Lecture : 1,2 / 3,0 s" with the decimal comma in French, "Playback: 1.2 / 3.0 s" in English.
wxString playbackText(const SoundDoc& sound)
{
    const Signal* signal = sound.signal();
    const double total = signal ? static_cast<double>(signal->length()) / signal->rate() : 0.0;
    return wxString::Format(_(L"Lecture : %s / %s s"),
                            wxString::FromUTF8(localNumber(std::min(sound.playedSeconds(), total), 1)),
                            wxString::FromUTF8(localNumber(total, 1)));
}

bool isUnsaved(SoundState state) { return state == SoundState::Recorded || state == SoundState::Processed; }

void showMessage(const std::string& text) { GuiMessageSink::instance().show(text); }
void showMessage(const wxString& text) { GuiMessageSink::instance().show(text.utf8_string()); }

// Messages nobody is shown (a second reading that has a fallback).
class IgnoredMessages : public MessageSink {
public:
    void show(const std::string& /*message*/) override {}
};

// A two-ear run's noise seed, drawn from `generator` (a copy of the
// program's, put back only once the run is kept: a cancelled run leaves it
// as it was, and the runs after start-up follow one reproducible sequence,
// as mono runs do).
std::int32_t drawSeed(NoiseGenerator& generator)
{
    const double u = generator.uniform();  // in (0, 1)
    return 1 + static_cast<std::int32_t>(u * 2147483645.0);  // 1 .. 2^31 - 2
}

// Why `path` could not be opened: the loader's messages, and when it only
// said that it could not open the file, the reason it did not give (the
// system's, or a content that is no sound we read).
wxString openFailureText(const std::string& path, const std::vector<std::string>& said)
{
    std::string text;
    for (const std::string& line : said) text += (text.empty() ? "" : "\n") + line;
    if (text.empty()) text = wxString::Format(_(L"On n'a pas pu ouvrir le fichier %s"), fromUtf8(path)).utf8_string();
    if (said.size() <= 1) {
        errno = 0;
        if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
            std::fclose(file);
            text += "\n" + _(L"Son contenu n'est celui d'aucun format de son reconnu.").utf8_string();
        } else {
            text += "\n" + std::string(std::strerror(errno)) + ".";
        }
    }
    return fromUtf8(text);
}

// GTK gives a menu item with a stock id and no accelerator of its own the
// stock one ("&Fermer" would close the sound on Ctrl+W, unasked). The
// toolkit's GTK is already loaded; its function is looked up rather than
// linked, so no GTK development files are needed.
void removeStockAccelerator(wxMenu& menu, wxMenuItem& item)
{
#ifdef __WXGTK__
    using RemoveAccelerator = int (*)(void* widget, void* group, unsigned key, unsigned modifiers);
    const auto remove = reinterpret_cast<RemoveAccelerator>(::dlsym(RTLD_DEFAULT, "gtk_widget_remove_accelerator"));
    constexpr unsigned kKeyW = 0x077;             // GDK_KEY_w
    constexpr unsigned kControlMask = 1u << 2;   // GDK_CONTROL_MASK
    if (remove && item.GetMenuItem() && menu.m_accel) remove(item.GetMenuItem(), menu.m_accel, kKeyW, kControlMask);
#else
    (void)menu;
    (void)item;
#endif
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_MENU(ID_CONFIGURE_PARAMETERS, MainFrame::OnConfigureParameters)
    EVT_MENU(wxID_OPEN, MainFrame::OnOpen)
    EVT_MENU(wxID_SAVE, MainFrame::OnSave)
    EVT_MENU(wxID_CLOSE, MainFrame::OnCloseSound)
    EVT_MENU(wxID_SAVEAS, MainFrame::OnSaveAs)
    EVT_MENU(wxID_EXIT, MainFrame::OnQuit)
    EVT_MENU(wxID_ABOUT, MainFrame::OnAbout)
    EVT_MENU(ID_READ_PARAMETERS, MainFrame::OnReadParameters)
    EVT_MENU(ID_SAVE_PARAMETERS, MainFrame::OnSaveParameters)
    EVT_MENU(wxID_HELP_CONTENTS, MainFrame::OnHelpContents)
    EVT_MENU(ID_VIEWS, MainFrame::OnViews)
    EVT_MENU(ID_MAP, MainFrame::OnMap)
    EVT_MENU(ID_EARS, MainFrame::OnEars)
    EVT_MENU(ID_LISTENING_TEST, MainFrame::OnListeningTest)
    EVT_MENU(ID_ADD_NOISE, MainFrame::OnAddNoise)
    EVT_MENU(ID_DESCRIBE, MainFrame::OnDescribe)
    EVT_MENU(ID_LANGUAGE_FRENCH, MainFrame::OnLanguage)
    EVT_MENU(ID_LANGUAGE_ENGLISH, MainFrame::OnLanguage)
    EVT_BUTTON(ID_RECORD, MainFrame::OnRecord)
    EVT_BUTTON(ID_STOP, MainFrame::OnStop)
    EVT_BUTTON(ID_PLAY, MainFrame::OnPlay)
    EVT_BUTTON(ID_SIMULATE, MainFrame::OnSimulate)
    EVT_TREE_SEL_CHANGED(ID_SOUND_TREE, MainFrame::OnTreeSelectionChanged)
    EVT_CLOSE(MainFrame::OnCloseWindow)
    EVT_TIMER(ID_RECORD_TIMER, MainFrame::OnRecordTimer)
    EVT_MENU_HIGHLIGHT(wxID_ABOUT, MainFrame::OnAboutHighlight)
    EVT_MENU(ID_LIVE, MainFrame::OnLive)
    EVT_BUTTON(ID_LIVE, MainFrame::OnLive)
    EVT_TIMER(ID_PLAY_TIMER, MainFrame::OnPlayTimer)
wxEND_EVENT_TABLE()
// clang-format on

MainFrame::MainFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos,
                     const wxSize& size, long /*style*/)
    : wxFrame(parent, id, title, pos, size, wxDEFAULT_FRAME_STYLE)
{
    currentParams = std::make_unique<SimParams>();
    recordTimer = std::make_unique<wxTimer>(this, ID_RECORD_TIMER);
    playTimer = std::make_unique<wxTimer>(this, ID_PLAY_TIMER);

    // The start-up check has just verified the help file of the language in
    // use in the working directory; resolve it now, before a file dialog
    // moves that directory.
    helpController = std::make_unique<HelpViewer>();
    helpController->openBook(wxFileName(LanguageSetting::helpFile()).GetAbsolutePath());

    panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    menuBar = new wxMenuBar;
    SetMenuBar(menuBar);
    buildMenus();
    statusBar = CreateStatusBar(1, wxST_SIZEGRIP, 0);
    buildToolBar();
    soundTree = new wxTreeCtrl(this, ID_SOUND_TREE, wxDefaultPosition, wxDefaultSize,
                               wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxSUNKEN_BORDER);
    // A click or a key in the tree is the user's own choice again.
    soundTree->Bind(wxEVT_LEFT_DOWN, &MainFrame::OnTreeUserInput, this);
    soundTree->Bind(wxEVT_KEY_DOWN, &MainFrame::OnTreeUserInput, this);
    buildControls();
    setInitialTexts();
    arrangeControls();
    Centre(wxBOTH);
    fillTree();
}

MainFrame::~MainFrame()
{
    currentParams.reset();
    recordTimer.reset();
    playTimer.reset();
    helpController.reset();
}

void MainFrame::buildMenus()
{
    auto* fileMenu = new wxMenu;
    fileMenu->Append(wxID_OPEN, _(L"&Ouvrir...\tCtrl+O"), _(L"Ouvrir un fichier WAV"));
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_SAVE, _(L"&Sauvegarder\tCtrl+S"), _(L"Sauvegarder le fichier WAV actuel"));
    fileMenu->Append(wxID_SAVEAS, _(L"Sauvegarder S&ous...\tShift+Ctrl+S"),
                     _(L"Sauvegarder avec un autre nom / dans un autre répertoire"));
    wxMenuItem* close = fileMenu->Append(wxID_CLOSE, _(L"&Fermer"), _(L"Fermer le fichier WAV actuel"));
    removeStockAccelerator(*fileMenu, *close);
    fileMenu->AppendSeparator();
    fileMenu->Append(ID_ADD_NOISE, _(L"Ajouter du &bruit..."),
                     _(L"Mélanger le son sélectionné avec un bruit à un rapport signal sur bruit donné"));
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_EXIT, _(L"&Quitter\tCtrl+Q"), _(L"Quitter le programme"));
    menuBar->Append(fileMenu, _(L"&Fichier"));

    auto* optionsMenu = new wxMenu;
    optionsMenu->Append(ID_CONFIGURE_PARAMETERS, _(L"&Configurer les Paramètres...\tCtrl+P"),
                        _(L"Configurer les paramètres de simulation"));
    optionsMenu->AppendSeparator();
    optionsMenu->Append(ID_READ_PARAMETERS, _(L"&Lire les Paramètres..."), _(L"Lire un fichier de parmètres"));
    optionsMenu->AppendSeparator();
    optionsMenu->Append(ID_SAVE_PARAMETERS, _(L"&Sauvegarder les Paramètres..."),
                        _(L"Sauvegarder les paramètres actuels"));
    optionsMenu->Append(ID_MAP, _(L"C&arte..."), _(L"Décrire l'implant d'une personne : électrodes, insertion, table"));
    optionsMenu->Append(ID_EARS, _(L"&Oreilles..."),
                        _(L"Les deux oreilles de l'auditeur : implant, oreille acoustique, normale ou aucune"));
    optionsMenu->Append(ID_DESCRIBE, _(L"Dé&crire la simulation..."),
                        _(L"Le paragraphe de méthodes des paramètres et de la carte actuels"));
    optionsMenu->AppendSeparator();
    optionsMenu->Append(ID_VIEWS, _(L"&Vues\tCtrl+I"),
                        _(L"Montrer les spectrogrammes, l'électrodogramme et les bandes du son sélectionné"));
    optionsMenu->AppendSeparator();
    optionsMenu->Append(ID_LIVE, _(L"Écoute en &direct\tCtrl+L"),
                        _(L"Écouter le microphone à travers l'implant simulé, ou arrêter l'écoute"));
    optionsMenu->Append(ID_LISTENING_TEST, _(L"&Test d'écoute..."),
                        _(L"Mesurer le seuil de compréhension de la parole dans le bruit, avec ou sans simulation"));
    // The language names are each written in their own language.
    auto* languageMenu = new wxMenu;
    languageMenu->AppendRadioItem(ID_LANGUAGE_FRENCH, L"Français");
    languageMenu->AppendRadioItem(ID_LANGUAGE_ENGLISH, L"English");
    const Language shown = LanguageSetting::saved().value_or(currentLanguage());
    languageMenu->Check(shown == Language::French ? ID_LANGUAGE_FRENCH : ID_LANGUAGE_ENGLISH, true);
    optionsMenu->AppendSeparator();
    optionsMenu->Append(ID_LANGUAGE, _(L"&Langue"), languageMenu, _(L"Choisir la langue du programme"));
    menuBar->Append(optionsMenu, _(L"&Options"));

    auto* helpMenu = new wxMenu;
    helpMenu->Append(wxID_HELP_CONTENTS, _(L"&Contenu\tF1"), _(L"Montrer le contenu de l'aide"));
    helpMenu->Append(wxID_ABOUT, _(L"&A propos..."), L"");
    menuBar->Append(helpMenu, _(L"&Aide"));
}

void MainFrame::buildToolBar()
{
    toolBar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_TEXT);
    SetToolBar(toolBar);
    toolBar->SetToolBitmapSize(wxSize(32, 32));
    toolBar->AddTool(wxID_OPEN, _(L"Ouvrir"), wxBitmap(pictures::open), wxNullBitmap, wxITEM_NORMAL,
                     _(L"Ouvrir un fichier WAV"), _(L"Ouvrir un fichier WAV (Ctrl+O)"));
    toolBar->AddTool(wxID_SAVE, _(L"Sauvegarder"), wxBitmap(pictures::save), wxNullBitmap, wxITEM_NORMAL,
                     _(L"Sauvegarder le fichier WAV"), _(L"Sauvegarder le fichier WAV (Ctrl+S)"));
    toolBar->AddTool(wxID_CLOSE, _(L"Fermer"), wxBitmap(pictures::close), wxNullBitmap, wxITEM_NORMAL,
                     _(L"Fermer le fichier WAV"), _(L"Fermer le fichier WAV"));
    toolBar->AddSeparator();
    toolBar->AddTool(ID_CONFIGURE_PARAMETERS, _(L"Configurer"), wxBitmap(pictures::configure), wxNullBitmap,
                     wxITEM_NORMAL, _(L"Configurer les paramètres"),
                     _(L"Configurer les paramètres de simulation (Ctrl+P)"));
    toolBar->AddSeparator();
    toolBar->AddTool(wxID_HELP_CONTENTS, _(L"Aide"), wxBitmap(pictures::help), wxNullBitmap, wxITEM_NORMAL,
                     _(L"Montrer le contenu de l'aide"), _(L"Montrer le contenu de l'aide (F1)"));
    toolBar->AddSeparator();
    toolBar->AddSeparator();
    // The generic picture control has a window of its own, so it receives the
    // mouse inside the toolbar (the native one, without a window, does not).
    logo = new wxGenericStaticBitmap(toolBar, ID_LOGO, wxBitmap(pictures::logo), wxDefaultPosition, wxDefaultSize,
                                     0);
    toolBar->AddControl(logo);
    // The click opens the about box; the handler belongs to the frame.
    logo->Bind(wxEVT_LEFT_DOWN, &MainFrame::OnLogoClick, this);
    toolBar->Realize();
}

void MainFrame::buildControls()
{
    playButton = new wxBitmapButton(panel, ID_PLAY, wxBitmap(pictures::play), wxDefaultPosition, wxDefaultSize,
                                    wxBU_AUTODRAW);
    stopButton = new wxBitmapButton(panel, ID_STOP, wxBitmap(pictures::stop), wxDefaultPosition, wxDefaultSize,
                                    wxBU_AUTODRAW);
    recordButton = new wxBitmapButton(panel, ID_RECORD, wxBitmap(pictures::record), wxDefaultPosition,
                                      wxDefaultSize, wxBU_AUTODRAW);
    liveButton = new wxBitmapButton(panel, ID_LIVE, wxBitmap(pictures::live), wxDefaultPosition, wxDefaultSize,
                                    wxBU_AUTODRAW);
    simulateButton = new wxButton(panel, ID_SIMULATE, _(L"&Commencer la Simulation"), wxDefaultPosition,
                                  wxDefaultSize, 0);
}

void MainFrame::setInitialTexts()
{
    SetTitle(L"Phonara v2.0");
    const int widths[] = {-1};
    statusBar->SetStatusWidths(1, widths);
    statusBar->SetStatusText(_(L"Bienvenue au Phonara (PHONAR)"), 0);

    playButton->SetToolTip(_(L"Reproduire"));
    stopButton->SetToolTip(_(L"Arrêter"));
    recordButton->SetToolTip(_(L"Enregistrer"));
    liveButton->SetToolTip(_(L"Écoute en direct (Ctrl+L)"));
    simulateButton->SetToolTip(_(L"Commencer le traitement du son"));

    playButton->Disable();
    stopButton->Disable();
    simulateButton->Disable();
    toolBar->EnableTool(wxID_SAVE, false);
    toolBar->EnableTool(wxID_CLOSE, false);
    menuBar->Enable(wxID_SAVE, false);
    menuBar->Enable(wxID_SAVEAS, false);
    menuBar->Enable(wxID_CLOSE, false);
    menuBar->Enable(ID_ADD_NOISE, false);
}

void MainFrame::arrangeControls()
{
    // All extra width of the panel goes to the group of picture buttons, which
    // stays at its left edge; the spacer and the simulation button stay at the
    // right end. (wxALIGN_RIGHT has no meaning in a horizontal row.)
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(playButton, 0, 0, 0);
    buttons->Add(stopButton, 0, 0, 0);
    buttons->Add(recordButton, 0, 0, 0);
    buttons->Add(liveButton, 0, wxLEFT, 8);

    auto* panelSizer = new wxBoxSizer(wxHORIZONTAL);
    panelSizer->Add(buttons, 1, wxEXPAND | wxALL, 5);
    panelSizer->Add(300, 20, 0, 0, 0);
    panelSizer->Add(simulateButton, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    panel->SetAutoLayout(true);
    panel->SetSizer(panelSizer);
    panelSizer->Fit(panel);
    panelSizer->SetSizeHints(panel);

    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(soundTree, 1, wxEXPAND, 0);
    frameSizer->Add(panel, 0, wxEXPAND, 0);
    SetAutoLayout(true);
    SetSizer(frameSizer);
    frameSizer->Fit(this);
    frameSizer->SetSizeHints(this);
    Layout();
}

void MainFrame::fillTree()
{
    rootItem = soundTree->AddRoot(_(L"Fichiers WAV"));
    unprocessedItem = soundTree->AppendItem(rootItem, _(L"WAVs Non Traités"));
    processedItem = soundTree->AppendItem(rootItem, _(L"WAVs Traités"));
    soundTree->Expand(rootItem);
}

SoundDoc* MainFrame::soundAt(const wxTreeItemId& item) const
{
    if (!item.IsOk()) return nullptr;
    auto* data = dynamic_cast<SoundItemData*>(soundTree->GetItemData(item));
    return data ? &data->sound() : nullptr;
}

SoundDoc* MainFrame::selectedSound() const { return soundAt(soundTree->GetSelection()); }

void MainFrame::applySelectionRule(const wxTreeItemId& item) { setSoundCommandsEnabled(soundAt(item) != nullptr); }

void MainFrame::setSoundCommandsEnabled(bool on)
{
    // While a sound plays, play waits for its end; stop stays within reach
    // during a playback or a recording whatever is selected.
    playButton->Enable(on && !playingItem.IsOk());
    stopButton->Enable(on || recordingItem.IsOk() || playingItem.IsOk());
    simulateButton->Enable(on);
    toolBar->EnableTool(wxID_SAVE, on);
    toolBar->EnableTool(wxID_CLOSE, on);
    menuBar->Enable(wxID_SAVE, on);
    menuBar->Enable(wxID_SAVEAS, on);
    menuBar->Enable(wxID_CLOSE, on);
    menuBar->Enable(ID_ADD_NOISE, on);
}

wxString MainFrame::labelFor(const SoundDoc& sound)
{
    wxString label = fromUtf8(sound.getName());
    if (sound.isStereo()) label = wxString::Format(_(L"%s (stéréo)"), label);
    if (isUnsaved(sound.getState())) label += L"*";
    return label;
}

void MainFrame::OnTreeUserInput(wxEvent& event)
{
    viewsKeepChoice = false;
    event.Skip();
}

void MainFrame::OnTreeSelectionChanged(wxTreeEvent& event)
{
    applySelectionRule(event.GetItem());
    updateViews(event.GetItem());
}

void MainFrame::OnViews(wxCommandEvent& /*event*/)
{
    viewsKeepChoice = false;  // asked for: the views of the selected sound
    if (!viewsFrame) {
        viewsFrame = new ViewsFrame(this);
        viewsFrame->placeBeside(*this);
        // Play, stop and live listening from the views window act as here.
        viewsFrame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnPlay(e); }, ViewsFrame::ID_PLAY);
        viewsFrame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnStop(e); }, ViewsFrame::ID_STOP);
        viewsFrame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { OnLive(e); }, ViewsFrame::ID_LIVE);
    }
    viewsFrame->Show();
    viewsFrame->Raise();
    updateViews(soundTree->GetSelection());
}

void MainFrame::updateViews(const wxTreeItemId& item)
{
    if (!viewsFrame || viewsKeepChoice) return;
    SoundDoc* sound = soundAt(item);
    if (!sound && item.IsOk() && item != rootItem) sound = soundAt(soundTree->GetItemParent(item));
    viewsFrame->showSound(sound);
}

void MainFrame::OnOpen(wxCommandEvent& /*event*/)
{
    // Several files may be chosen at once (a session's sounds).
    wxFileDialog dialog(this, _(L"Choisissez un fichier WAV"), L"", L"", openWildcard(),
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_CHANGE_DIR, wxDefaultPosition);
    if (dialog.ShowModal() != wxID_OK) return;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    std::vector<std::string> paths;
    for (const wxString& path : chosen) paths.push_back(toPath(path));
    openFiles(paths);
}

void MainFrame::openFiles(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) openFile(path);
}

void MainFrame::openFile(const std::string& path)
{
    // What the loader says is gathered and shown in one box of ours, with
    // a title and the reason; a sound that could not be read gets no item.
    GuiMessageSink& sink = GuiMessageSink::instance();
    sink.gather();
    std::unique_ptr<SoundDoc> sound;
    try {
        sound = std::make_unique<SoundDoc>(sink, path);
    } catch (...) {
        sink.takeGathered();  // later messages are shown again
        throw;
    }
    const std::vector<std::string> said = sink.takeGathered();
    if (!sound->signal()) {
        wxMessageBox(openFailureText(path, said), _(L"Ouvrir"), wxOK | wxICON_ERROR, this);
        return;
    }
    for (const std::string& message : said) showMessage(message);
    const wxString label = fromUtf8(sound->getName());
    const wxTreeItemId item =
        soundTree->AppendItem(unprocessedItem, label, -1, -1, new SoundItemData(std::move(sound)));
    viewsKeepChoice = false;  // a new sound: the views follow it
    soundTree->SelectItem(item);
}

void MainFrame::OnRecord(wxCommandEvent& /*event*/)
{
    if (recordingItem.IsOk()) return;  // one recording at a time
    auto owned = std::make_unique<SoundDoc>(GuiMessageSink::instance());
    SoundDoc& sound = *owned;
    // The item says what it is until the recording has a name.
    const wxTreeItemId item =
        soundTree->AppendItem(unprocessedItem, wxGetTranslation(kRecordingLabel), -1, -1, new SoundItemData(std::move(owned)));
    viewsKeepChoice = false;  // a new sound: the views follow it
    soundTree->SelectItem(item);
    soundTree->Disable();
    playButton->Disable();
    recordButton->Disable();
    stopButton->Enable();

    if (!sound.startRecording()) {
        // No usable recording device (the document has said so): leave no
        // empty, unnamed sound behind.
        soundTree->Delete(item);
        soundTree->Enable();
        recordButton->Enable();
        applySelectionRule(soundTree->GetSelection());
        return;
    }
    recordingItem = item;
    recordTimer->StartOnce(kRecordLimitMs);
    SetStatusText(_(L"Enregistrement en cours (10 secondes au plus) : « Arrêter » le termine."), 0);

    SetCursor(wxCursor(wxCURSOR_WAIT));
    wxMilliSleep(500);
    SetCursor(wxNullCursor);
}

void MainFrame::OnStop(wxCommandEvent& /*event*/)
{
    // Stop ends a playback at once; without a recording that is all it does.
    if (finishPlaying() && !recordingItem.IsOk()) return;
    // Stop acts on the sound being recorded, also when another item has been
    // selected since (opening a file during a recording selects it).
    const wxTreeItemId item = recordingItem.IsOk() ? recordingItem : soundTree->GetSelection();
    const bool wasRecording = recordingItem.IsOk();
    recordingItem = wxTreeItemId();
    if (SoundDoc* sound = soundAt(item)) {
        sound->stopRecording();
        if (sound->getState() == SoundState::Recorded && sound->signal()) {
            soundTree->SetItemText(item, labelFor(*sound));
            if (wasRecording)
                SetStatusText(wxString::Format(_(L"Enregistrement terminé : %s"), fromUtf8(sound->getName())), 0);
        } else if (wasRecording) {
            // Nothing could be read back; the document has said why. An empty
            // sound without a name is of no use to anyone.
            soundTree->Delete(item);
        }
    }
    soundTree->Enable();
    recordButton->Enable();
    recordTimer->Stop();
    applySelectionRule(soundTree->GetSelection());
    updateViews(soundTree->GetSelection());  // a finished recording now has samples
}

void MainFrame::OnRecordTimer(wxTimerEvent& /*event*/)
{
    wxCommandEvent stop(wxEVT_BUTTON, ID_STOP);
    OnStop(stop);
}

void MainFrame::OnPlay(wxCommandEvent& /*event*/)
{
    SoundDoc* sound = selectedSound();
    if (!sound || playingItem.IsOk()) return;
    // The sound plays in the background; the document says why when it cannot.
    if (!sound->startPlaying()) return;
    playingItem = soundTree->GetSelection();
    playButton->Disable();
    recordButton->Disable();
    stopButton->Enable();
    playTimer->Start(50);
}

void MainFrame::OnPlayTimer(wxTimerEvent& /*event*/)
{
    const SoundDoc* sound = soundAt(playingItem);
    if (!sound || !sound->isPlaying()) {
        finishPlaying();
        return;
    }
    // The views window follows the playback with its cursor, the status bar
    // with the time.
    if (viewsFrame) viewsFrame->showPlayback(sound, sound->playedSeconds());
    SetStatusText(playbackText(*sound), 0);
}

bool MainFrame::finishPlaying()
{
    if (!playingItem.IsOk()) return false;
    if (SoundDoc* sound = soundAt(playingItem)) sound->endPlaying();
    playingItem = wxTreeItemId();
    playTimer->Stop();
    if (GetStatusBar()->GetStatusText(0).StartsWith(_(L"Lecture : "))) SetStatusText(wxEmptyString, 0);
    if (viewsFrame) viewsFrame->showPlayback(nullptr, std::nullopt);
    // During a recording, record keeps the state the recording gave it.
    recordButton->Enable(!recordingItem.IsOk());
    applySelectionRule(soundTree->GetSelection());
    return true;
}

void MainFrame::OnSimulate(wxCommandEvent& /*event*/)
{
    SoundDoc* source = selectedSound();
    // Nothing to simulate on a sound without samples (still recording, or a
    // file that could not be read).
    if (!source || !source->signal()) return;

    if (const std::optional<EarsSetup> ears = twoEarsToSimulate()) {
        simulateEars(*source, *ears);
        return;
    }
    // One implant: the ears' own map for it, else the window's.
    const std::optional<ImplantMap>& runMap = currentEars_.leftMap ? currentEars_.leftMap : currentMap;

    // A sound whose simulation would not fit in memory is refused before
    // anything starts.
    const std::optional<ChannelLayout> layout = runMap ? runMap->layout(*currentParams) : std::nullopt;
    if (!mayTakeMemory(BlockProcessor::estimatedBytes(*currentParams, source->signal()->length(),
                                                      layout ? &*layout : nullptr)))
        return;

    // One ear hears a stereo sound as a two-channel file is loaded: the
    // mean of its channels.
    const std::shared_ptr<const Signal> heard = source->monoSignal();
    SetStatusText(_(L"En train de traiter le son..."), 0);
    // The run goes on off the GUI thread with its own progress window; the
    // main window is disabled meanwhile and what is clicked on it is dropped.
    std::optional<Signal> simulated;
    StimulationPattern pattern;
    try {
        simulated = SimulationRun::run(this, *heard, *currentParams, &pattern, layout ? &*layout : nullptr);
    } catch (const std::bad_alloc&) {
        sayRunFailed(true);
        return;
    }
    if (!simulated) {
        sayRunFailed(false);
        return;
    }
    SetCursor(wxCursor(wxCURSOR_WAIT));

    if (std::unique_ptr<SoundDoc> result =
            source->deriveProcessed(*currentParams, std::move(*simulated), std::move(pattern),
                                    [this](const std::string& name) { return nameInUse(name); }, heard)) {
        if (runMap && !runMap->fromParameters) result->setMap(*runMap);
        const wxTreeItemId item = addResult(std::move(result));
        if (runMap && !runMap->fromParameters)
            soundTree->AppendItem(item, wxString::Format(_(L"Carte : %s"), wxGetTranslation(wxString::FromUTF8(runMap->name.c_str()))));
        soundTree->Refresh();
        soundTree->Update();
    }

    SetCursor(wxNullCursor);
    SetStatusText(_(L"Traitement du son terminé."), 0);
}

wxTreeItemId MainFrame::addResult(std::unique_ptr<SoundDoc> result)
{
    const SoundDoc& processed = *result;
    const wxTreeItemId item = soundTree->AppendItem(processedItem, labelFor(processed), -1, -1,
                                                    new SoundItemData(std::move(result)));
    viewsKeepChoice = false;  // a new sound: the views follow it
    soundTree->SelectItem(item);
    addSummaryLines(item, processed);
    return item;
}

std::optional<EarsSetup> MainFrame::twoEarsToSimulate() const
{
    EarsSetup ears = currentEars_;
    for (auto [ear, map] : {std::pair{&ears.ears.left, &ears.leftMap}, std::pair{&ears.ears.right, &ears.rightMap}})
        if (ear->kind == Ear::Kind::Implant && !*map && currentMap && !currentMap->fromParameters) *map = currentMap;
    // A single implant on the left, nothing on the right and nothing that
    // depends on level: today's engine, its mono result, names and files.
    if (BinauralSimulator(*currentParams, ears).oneImplantAsToday()) return std::nullopt;
    return ears;
}

void MainFrame::simulateEars(SoundDoc& source, const EarsSetup& ears)
{
    const BinauralSimulator simulator(*currentParams, ears);
    if (!mayTakeMemory(simulator.estimatedBytes(source.signal()->length()))) return;
    // A stereo sound (a two-ear result, or its mixture with noise) and a
    // two-channel file, as opened, give each ear its own channel; any other
    // sound is heard by both ears.
    std::optional<std::pair<Signal, Signal>> channels;
    if (source.getState() == SoundState::Loaded) {
        IgnoredMessages ignored;
        channels = loadSoundPerEar(source.getName(), ignored);
        // A file changed since it was opened is not what the window holds.
        if (channels && (channels->first.length() != source.signal()->length() ||
                         channels->first.samples() == channels->second.samples()))
            channels.reset();
    }
    const Signal& left = channels ? channels->first : *source.signal();
    const Signal& right = channels                 ? channels->second
                          : source.rightSignal() ? *source.rightSignal()
                                                 : *source.signal();

    SetStatusText(_(L"En train de traiter le son..."), 0);
    NoiseGenerator generator = NoiseGenerator::shared();
    const std::int32_t seed = drawSeed(generator);
    std::optional<BinauralSimulator::Stereo> simulated;
    try {
        simulated = SimulationRun::runEars(this, left, right, simulator, seed);
    } catch (const std::bad_alloc&) {
        sayRunFailed(true);
        return;
    }
    if (!simulated) {
        sayRunFailed(false);
        return;
    }
    NoiseGenerator::shared() = generator;
    std::unique_ptr<SoundDoc> result =
        source.deriveStereo(*currentParams, std::move(simulated->left), std::move(simulated->right),
                            [this](const std::string& name) { return nameInUse(name); });
    if (result) {
        const wxTreeItemId item = addResult(std::move(result));
        soundTree->AppendItem(item, wxString::Format(_(L"Oreilles : %s, %s dB SPL"), EarsDialog::modeName(ears.ears),
                                                     fromUtf8(localNumber(ears.ears.presentationLevelDbSpl, 1))));
        if (ears.leftMap && !ears.leftMap->fromParameters)
            soundTree->AppendItem(item, wxString::Format(_(L"Carte de l'oreille gauche : %s"),
                                                         wxGetTranslation(fromUtf8(ears.leftMap->name))));
        if (ears.rightMap && !ears.rightMap->fromParameters)
            soundTree->AppendItem(item, wxString::Format(_(L"Carte de l'oreille droite : %s"),
                                                         wxGetTranslation(fromUtf8(ears.rightMap->name))));
        // With it as --seed, phonara-sim --ears gives the same sound from the
        // same file, parameters and ears.
        soundTree->AppendItem(item, wxString::Format(_(L"Graine du bruit : %d"), int(seed)));
        soundTree->Refresh();
        soundTree->Update();
    }
    SetStatusText(_(L"Traitement du son terminé."), 0);
}

bool MainFrame::mayTakeMemory(std::uint64_t needed)
{
    const auto available = availableMemory();
    if (!available || needed <= *available) return true;
    wxMessageBox(wxString::Format(_(L"Pas assez de mémoire pour simuler ce son : il faudrait environ %s, "
                                    "%s sont disponibles."),
                                  fromUtf8(memoryText(needed)), fromUtf8(memoryText(*available))),
                 _(L"Erreur"), wxOK | wxICON_EXCLAMATION, this);
    return false;
}

void MainFrame::sayRunFailed(bool outOfMemory)
{
    if (!outOfMemory) {
        SetStatusText(_(L"Traitement du son annulé."), 0);
        return;
    }
    SetStatusText(wxEmptyString, 0);
    wxMessageBox(_(L"Pas assez de mémoire pour simuler ce son."), _(L"Erreur"), wxOK | wxICON_EXCLAMATION, this);
}

// The summary lines are the same in every language, like the parameter file
// they describe: scripts and people compare them across machines.
void MainFrame::addSummaryLines(const wxTreeItemId& item, const SoundDoc& sound)
{
    const SimParams* p = sound.params();
    if (!p) return;
    const wxString lines[] = {
        wxString::Format(L"Origine du son: %s", fromUtf8(sound.sourceName())),
        wxString::Format(L"fStimulation = %.2f; fMin = %.1f; fMax = %.1f; longueur-ic = %.2f", p->rate.get(),
                         p->fMin.get(), p->fMax.get(), p->length_ci.get()),
        wxString::Format(L"n-canaux-ic = %u; n-insérés-ic = %u; n-of-m = %u", unsigned(p->n_chan_ci.get()),
                         unsigned(p->n_inserted_ch.get()), unsigned(p->n_on.get())),
        wxString::Format(L"interaction = %.4f; frequence de coupure = %.1f", p->interact_decay.get(),
                         p->cutoff_freq.get()),
        wxString::Format(L"Détection de l'Enveloppe = %s; Synchronisation = %.2f; EAS = %s; "
                         L"Déplacement de Fréquences = %s",
                         fromUtf8(p->envelopeDetectionName()), p->synchronization.get(), fromUtf8(p->easText()),
                         fromUtf8(p->freqShiftText())),
    };
    for (const wxString& line : lines) soundTree->AppendItem(item, line);
}

void MainFrame::OnSave(wxCommandEvent& /*event*/)
{
    const wxTreeItemId item = soundTree->GetSelection();
    SoundDoc* sound = soundAt(item);
    if (!sound || !sound->signal()) return;
    const std::string name = sound->getName();
    // Save never overwrites an existing file without asking: only a sound
    // whose file does not exist yet is written at once.
    if (!name.empty() && !wxFileExists(fromUtf8(name))) {
        // The parameter file beside it may be left from an earlier run: it
        // is replaced only when the user agrees.
        if (!confirmReplacingParams(*sound, name) || itemOf(sound) != item) return;
        writeSoundAndParams(*sound, name, true);
        // The marker stays when the write failed: the sound is still unsaved.
        const wxTreeItemId now = itemOf(sound);
        if (now.IsOk()) soundTree->SetItemText(now, labelFor(*sound));
        updateViews(soundTree->GetSelection());  // the title and heading follow the name
        return;
    }
    saveSoundAs(item, *sound);
}

void MainFrame::OnSaveAs(wxCommandEvent& /*event*/)
{
    const wxTreeItemId item = soundTree->GetSelection();
    SoundDoc* sound = soundAt(item);
    if (!sound || !sound->signal()) return;
    saveSoundAs(item, *sound);
}

void MainFrame::saveSoundAs(const wxTreeItemId& item, SoundDoc& sound)
{
    wxFileDialog dialog(this, _(L"Sauvegarder sous"), wxGetCwd(), baseNameOf(sound.getName()), wxGetTranslation(kWavWildcard),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR, wxDefaultPosition);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path = toPath(dialog.GetPath());
    // The dialog is modal: the recording timer may have deleted the item.
    if (itemOf(&sound) != item) return;
    // The parameter file takes the sound's name with ".par": a sound named
    // so would be written over its own parameters.
    if (paramFilePath(path) == path) {
        wxMessageBox(wxString::Format(_(L"Le nom %s est celui d'un fichier de paramètres : le son n'a pas été "
                                        "sauvegardé. Choisissez un nom de son, par exemple en .wav."),
                                      fromUtf8(path)),
                     _(L"Sauvegarder sous"), wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // As with "Sauvegarder", a parameter file left beside the new name is
    // replaced only when the user agrees (the dialog asked about the sound only).
    if (!confirmReplacingParams(sound, path) || itemOf(&sound) != item) return;
    writeSoundAndParams(sound, path, false);
    if (itemOf(&sound) == item) soundTree->SetItemText(item, labelFor(sound));
    updateViews(soundTree->GetSelection());  // the title and heading follow the new name
}

bool MainFrame::confirmReplacingParams(const SoundDoc& sound, const std::string& path)
{
    const std::string par = paramFilePath(path);
    if (sound.getState() != SoundState::Processed || !wxFileExists(fromUtf8(par))) return true;
    const int answer = wxMessageBox(wxString::Format(_(L"Le fichier %s existe déjà. Voulez-vous le remplacer ?"), fromUtf8(par)),
                                    _(L"Sauvegarder"), wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, this);
    return answer == wxYES;
}

void MainFrame::writeSoundAndParams(SoundDoc& sound, const std::string& path, bool asNamed)
{
    std::string reason;
    const bool processed = sound.getState() == SoundState::Processed;
    const bool paramsWritten = !processed || sound.writeParamsBeside(path, reason);
    const bool saved = asNamed ? sound.save() : sound.saveAs(path);
    if (paramsWritten) return;
    const std::string par = paramFilePath(path);
    if (saved)
        showMessage(wxString::Format(_(L"Le son a été sauvegardé dans %s, mais pas ses paramètres : on n'a pas pu "
                                       "écrire le fichier %s (%s)."),
                                     fromUtf8(path), fromUtf8(par), fromUtf8(reason)));
    else
        showMessage(wxString::Format(_(L"On n'a pas pu écrire le fichier de paramètres %s (%s)."), fromUtf8(par),
                                     fromUtf8(reason)));
}

bool MainFrame::nameInUse(const std::string& name) const
{
    for (const wxTreeItemId& branch : {unprocessedItem, processedItem}) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = soundTree->GetFirstChild(branch, cookie); child.IsOk();
             child = soundTree->GetNextChild(branch, cookie))
            if (const SoundDoc* sound = soundAt(child); sound && sound->getName() == name) return true;
    }
    return false;
}

wxTreeItemId MainFrame::itemOf(const SoundDoc* sound) const
{
    for (const wxTreeItemId& branch : {unprocessedItem, processedItem}) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = soundTree->GetFirstChild(branch, cookie); child.IsOk();
             child = soundTree->GetNextChild(branch, cookie))
            if (soundAt(child) == sound) return child;
    }
    return wxTreeItemId();
}

void MainFrame::OnCloseSound(wxCommandEvent& /*event*/)
{
    const wxTreeItemId item = soundTree->GetSelection();
    SoundDoc* sound = soundAt(item);
    if (!sound) return;
    const SoundState state = sound->getState();
    if (state != SoundState::Loaded && state != SoundState::Saved) {
        const int answer = wxMessageBox(
            _(L"Vous n'avez pas sauvegardé ce fichier. Êtes-vous sûr que vous voulez le fermer ?"), _(L"Fermer"),
            wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, this);
        // Only an explicit "Oui" discards: Escape or the close box keep the sound.
        if (answer != wxYES) return;
        // While the box was up the recording may have ended by its timer,
        // and an empty recording's item been deleted with its sound.
        if (itemOf(sound) != item) {
            applySelectionRule(soundTree->GetSelection());
            return;
        }
    }
    const bool closingRecording = recordingItem.IsOk() && item == recordingItem;
    if (playingItem.IsOk() && item == playingItem) finishPlaying();
    soundTree->Delete(item);  // deletes the sound and its summary lines
    updateViews(soundTree->GetSelection());
    if (closingRecording) {
        recordingItem = wxTreeItemId();
        recordTimer->Stop();
        soundTree->Enable();
        recordButton->Enable();
    }
    applySelectionRule(soundTree->GetSelection());
}

void MainFrame::OnQuit(wxCommandEvent& /*event*/) { Close(false); }

void MainFrame::OnCloseWindow(wxCloseEvent& event)
{
    if (!event.CanVeto()) {
        finishPlaying();
        if (liveWindow) liveWindow->stop();
        event.Skip();
        return;
    }
    bool unsaved = false;
    for (const wxTreeItemId& branch : {unprocessedItem, processedItem}) {
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = soundTree->GetFirstChild(branch, cookie); child.IsOk() && !unsaved;
             child = soundTree->GetNextChild(branch, cookie)) {
            const SoundDoc* sound = soundAt(child);
            unsaved = sound && isUnsaved(sound->getState());
        }
        if (unsaved) break;
    }
    if (unsaved) {
        const int answer = wxMessageBox(
            _(L"Il y a des fichiers non sauvegardés. Êtes-vous sûr que vous voulez quitter le programme ?"),
            _(L"Fichiers non sauvegardés"), wxYES_NO | wxNO_DEFAULT | wxICON_EXCLAMATION, nullptr);
        // Only an explicit "Oui" quits: Escape or the close box keep everything.
        if (answer != wxYES) {
            event.Veto();
            return;
        }
    }
    // The sound stops before the window goes.
    finishPlaying();
    if (liveWindow) liveWindow->stop();
    event.Skip();
}

void MainFrame::updateLiveListening()
{
    if (!liveWindow) return;
    // One implant hears the ears' own map when they name one, as simulating does.
    const std::optional<ImplantMap>& map = currentEars_.leftMap ? currentEars_.leftMap : currentMap;
    const std::optional<ChannelLayout> layout = map ? map->layout(*currentParams) : std::nullopt;
    // The ears too, as simulating would take them now (their maps may come
    // from the window's): a crossfade, or a short restart when the output
    // goes from one channel to two ears or back.
    wxString why;
    if (!liveWindow->setEars(*currentParams, twoEarsToSimulate(), layout ? &*layout : nullptr, why))
        wxMessageBox(why, _(L"Écoute en direct"), wxOK | wxICON_EXCLAMATION, this);
}

void MainFrame::OnMap(wxCommandEvent& /*event*/)
{
    const ImplantMap shown = currentMap ? *currentMap : ImplantMap::fromParams(*currentParams);
    MapDialog dialog(this, shown, *currentParams);
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK || !dialog.problem().empty()) return;
    // "Paramètres" is no map at all: the parameters' implant, as before.
    if (dialog.map().fromParameters)
        currentMap.reset();
    else
        currentMap = dialog.map();
    // Live listening crossfades to the new implant.
    updateLiveListening();
}

void MainFrame::OnEars(wxCommandEvent& /*event*/)
{
    EarsDialog dialog(this, currentEars_);
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() != wxID_OK) return;
    wxString problem;
    if (!dialog.readFields(problem)) {
        wxMessageBox(problem, wxGetTranslation(EarsDialog::kTitle), wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    currentEars_ = dialog.setup();
    SetStatusText(wxString::Format(_(L"Oreilles : %s"), EarsDialog::modeName(currentEars_.ears)), 0);
    // Live listening hears the new ears at once.
    updateLiveListening();
}

void MainFrame::OnListeningTest(wxCommandEvent& /*event*/)
{
    // Its own window with a copy of the parameters, map and ears of this
    // moment. Ears that amount to today's single implant give the
    // one-channel simulation heard in both ears, as simulating here does.
    const std::optional<ImplantMap>& map = currentEars_.leftMap ? currentEars_.leftMap : currentMap;
    auto* test = new ListeningTestFrame(this, *currentParams, map, currentEars_);
    test->Show();
}

void MainFrame::OnConfigureParameters(wxCommandEvent& /*event*/)
{
    // The dialog edits currentParams in place and restores it itself on
    // cancel, so its result is not needed.
    auto* dialog = new ParamDialog(this, *currentParams, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                   wxDEFAULT_DIALOG_STYLE);
    dialog->Centre(wxBOTH);
    dialog->refreshControls();
    dialog->ShowModal();
    // Live listening follows the parameters as they now are (OK or cancel).
    updateLiveListening();

    // Afterwards the last unprocessed sound is selected, or nothing when there
    // is none. That choice is the program's, not the user's: the views window
    // keeps what the user chose, and the status bar names the sound that
    // "Commencer la Simulation" now takes, so the change never goes unseen.
    viewsKeepChoice = true;
    const wxTreeItemId last = soundTree->GetLastChild(unprocessedItem);
    if (last.IsOk())
        soundTree->SelectItem(last);
    else
        soundTree->Unselect();
    applySelectionRule(soundTree->GetSelection());
    if (const SoundDoc* next = soundAt(last))
        SetStatusText(wxString::Format(_(L"Son sélectionné pour la simulation : %s"),
                                       wxFileName(fromUtf8(next->getName())).GetFullName()),
                      0);
    else
        SetStatusText(_(L"Aucun son à simuler : ouvrez ou enregistrez un son."), 0);

    dialog->Destroy();
}

void MainFrame::OnReadParameters(wxCommandEvent& /*event*/)
{
    wxFileDialog dialog(this, _(L"Choisissez un fichier de paramètres"), L"", L"", wxGetTranslation(kParamWildcard),
                        wxFD_OPEN | wxFD_CHANGE_DIR);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path = toPath(dialog.GetPath());
    std::string reason;
    if (std::optional<SimParams> read = readParamFile(path, reason)) {
        currentParams = std::make_unique<SimParams>(*read);
        updateLiveListening();
    } else {
        showMessage(wxString::Format(_(L"On n'a pas pu lire le fichier de paramètres %s (%s)."), fromUtf8(path),
                                     fromUtf8(reason)));
    }
}

void MainFrame::OnSaveParameters(wxCommandEvent& /*event*/)
{
    const SoundDoc* sound = selectedSound();
    const wxString defaultFile = sound ? baseNameOf(sound->getName()) : wxString(L"phonar.par");
    wxFileDialog dialog(this, _(L"Sauvegarder le fichier de paramètres"), wxGetCwd(), defaultFile, wxGetTranslation(kParamWildcard),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR);
    if (dialog.ShowModal() != wxID_OK) return;
    const std::string path = toPath(dialog.GetPath());
    std::string reason;
    if (!writeParamFile(*currentParams, path, reason))
        showMessage(wxString::Format(_(L"On n'a pas pu écrire le fichier de paramètres %s (%s)."), fromUtf8(path),
                                     fromUtf8(reason)));
}

void MainFrame::OnHelpContents(wxCommandEvent& /*event*/) { helpController->displayContents(); }

void MainFrame::OnAbout(wxCommandEvent& /*event*/) { showAboutBox(); }

void MainFrame::OnLogoClick(wxMouseEvent& /*event*/) { showAboutBox(); }

// "A propos..." has no help text; the toolkit would show its stock one.
void MainFrame::OnAboutHighlight(wxMenuEvent& /*event*/) { DoGiveHelp(wxString(), true); }

void MainFrame::OnLive(wxCommandEvent& /*event*/)
{
    if (liveWindow) {  // the command starts and stops
        liveWindow->stop();
        return;
    }
    const std::vector<LiveSession::Device> devices = LiveSession::devices();
    const bool input = std::any_of(devices.begin(), devices.end(), [](const auto& d) { return d.inputs > 0; });
    const bool output = std::any_of(devices.begin(), devices.end(), [](const auto& d) { return d.outputs > 0; });
    if (!input || !output) {
        wxMessageBox(_(L"Aucun périphérique audio d'entrée et de sortie : l'écoute en direct est impossible."),
                     _(L"Écoute en direct"), wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    LiveDeviceDialog choose(this, devices);
    choose.Centre(wxBOTH);
    if (choose.ShowModal() != wxID_OK) return;
    LiveSession::Options options;
    options.inputDevice = choose.inputDevice();
    options.outputDevice = choose.outputDevice();
    wxString why;
    liveWindow = LiveWindow::start(
        this, *currentParams, options, [this](const Signal& heard) { keepHeard(heard); },
        [this](const wxString& line) {
            if (viewsFrame) viewsFrame->showLive(line);
        },
        [this] { liveWindow = nullptr; }, why, twoEarsToSimulate());
    if (!liveWindow) wxMessageBox(why, _(L"Écoute en direct"), wxOK | wxICON_EXCLAMATION, this);
    // With a map the listening moves to it at once (a crossfade of 70 ms).
    if (currentMap || currentEars_.leftMap) updateLiveListening();
}

void MainFrame::keepHeard(const Signal& heard)
{
    auto sound = std::make_unique<SoundDoc>(GuiMessageSink::instance());
    if (!sound->takeRecording(heard)) return;
    const wxString label = labelFor(*sound);
    const wxTreeItemId item = soundTree->AppendItem(unprocessedItem, label, -1, -1, new SoundItemData(std::move(sound)));
    // Selecting it during a recording would leave the tree's rules to the recording.
    viewsKeepChoice = false;  // a new sound: the views follow it
    if (!recordingItem.IsOk()) soundTree->SelectItem(item);
}

void MainFrame::showAboutBox()
{
    aboutDialog = new AboutDialog(this, wxID_ANY, _(L"A propos..."), wxDefaultPosition, wxDefaultSize,
                                  wxDEFAULT_DIALOG_STYLE);
    aboutDialog->Centre(wxBOTH);
    aboutDialog->ShowModal();
    aboutDialog->Destroy();
}

void MainFrame::OnAddNoise(wxCommandEvent& /*event*/)
{
    SoundDoc* speech = selectedSound();
    if (!speech || !speech->signal()) return;
    AddNoiseDialog dialog(this, fromUtf8(speech->getName()));
    if (dialog.ShowModal() != wxID_OK) return;
    AddNoiseDialog::Choice chosen;
    wxString problem;
    AddNoiseDialog::Mixed mixed;
    if (dialog.choice(chosen, problem))
        mixed = AddNoiseDialog::mix(*speech, chosen, [this](const std::string& name) { return nameInUse(name); },
                                    problem);
    if (!mixed.sound) {
        wxMessageBox(problem, _(L"Ajouter du bruit"), wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // A new input, unsaved like a recording, with what it was made of.
    const wxString label = labelFor(*mixed.sound);
    const wxTreeItemId item =
        soundTree->AppendItem(unprocessedItem, label, -1, -1, new SoundItemData(std::move(mixed.sound)));
    for (const wxString& line : mixed.summary) soundTree->AppendItem(item, line);
    viewsKeepChoice = false;  // a new sound: the views follow it
    soundTree->SelectItem(item);
}

void MainFrame::OnDescribe(wxCommandEvent& /*event*/)
{
    const std::optional<ChannelLayout> layout = currentMap ? currentMap->layout(*currentParams) : std::nullopt;
    DescribeDialog dialog(this, *currentParams, layout ? &*layout : nullptr, currentMap ? currentMap->name : "");
    dialog.ShowModal();
}

}  // namespace phonara

namespace phonara {

// Saved at once, applied at the next start: the texts on screen stay as they are.
void MainFrame::OnLanguage(wxCommandEvent& event)
{
    const Language chosen = event.GetId() == ID_LANGUAGE_FRENCH ? Language::French : Language::English;
    if (LanguageSetting::saved() == chosen) return;
    LanguageSetting::save(chosen);
    wxMessageBox(chosen == Language::French ? _(L"Phonara sera en français au prochain démarrage.")
                                            : _(L"Phonara sera en anglais au prochain démarrage."),
                 _(L"Langue"), wxOK | wxICON_INFORMATION, this);
}

}  // namespace phonara
