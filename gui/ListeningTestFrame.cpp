// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ListeningTestFrame.h"

#include "dsp/WorkingRate.h"
#include "gui/TrackCanvas.h"
#include "implant/MapFile.h"
#include "listening/DigitMaterial.h"
#include "listening/ResultsCsv.h"
#include "listening/SentenceScoring.h"
#include "listening/SentenceStimulus.h"
#include "listening/StimulusQueue.h"
#include "listening/TrialList.h"
#include "listening/TrialSimulation.h"
#include "listening/TripletStimulus.h"
#include "metrics/MetricError.h"
#include "params/ParamFile.h"
#include "sound/MessageSink.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"
#include "sound/StereoSound.h"

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/filepicker.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/wrapsizer.h>
#include <wx/utils.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace phonara {

namespace {

std::string toPath(const wxString& path) { return std::string(path.utf8_str()); }
wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// Gathers what the sound library says, for one message box.
class CollectingSink : public MessageSink {
public:
    void show(const std::string& message) override { text += (text.empty() ? "" : "\n") + message; }
    std::string text;
};

// "+4,0 dB" with a decimal comma, as the help writes SNRs.
wxString snrText(double db)
{
    wxString text = wxString::Format(L"%+.1f dB", db);
    text.Replace(L".", L",");
    return text;
}

std::string temporaryWav()
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) folder = "/tmp";
    std::string pattern = (folder / "phonara-essai-XXXXXX.wav").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = ::mkstemps(buffer.data(), 4);
    if (fd < 0) return pattern;
    ::close(fd);
    return buffer.data();
}

}  // namespace

ListeningTestFrame::ListeningTestFrame(wxWindow* parent, const SimParams& params,
                                       const std::optional<ImplantMap>& map, const std::optional<EarsSetup>& ears)
    : wxFrame(parent, wxID_ANY, _("Test d'écoute"), wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT),
      params_(params),
      map_(map && !map->fromParameters ? map : std::nullopt),
      ears_(ears)
{
    buildControls();
    Bind(wxEVT_CHAR_HOOK, &ListeningTestFrame::OnCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &ListeningTestFrame::OnClose, this);
    Bind(wxEVT_BUTTON, &ListeningTestFrame::OnStart, this, ID_START);
    Bind(wxEVT_BUTTON, &ListeningTestFrame::OnErase, this, ID_ERASE);
    Bind(wxEVT_BUTTON, &ListeningTestFrame::OnValidate, this, ID_VALIDATE);
    Bind(wxEVT_BUTTON, &ListeningTestFrame::OnSave, this, ID_SAVE);
    Bind(wxEVT_BUTTON, &ListeningTestFrame::OnCompare, this, ID_COMPARE);
    Bind(wxEVT_BUTTON, &ListeningTestFrame::OnExport, this, ID_EXPORT);
    Bind(wxEVT_BUTTON, &ListeningTestFrame::OnDigit, this, ID_DIGIT0, ID_DIGIT0 + 9);
    Bind(wxEVT_BUTTON, &ListeningTestFrame::OnReveal, this, ID_REVEAL);
    showTyped();
    showPlot();
}

ListeningTestFrame::~ListeningTestFrame()
{
    stopSound();
    // Joins the worker (the sound under way finishes first: a fraction of a second).
    queue_.reset();
}

std::string ListeningTestFrame::demoDigitsFolder()
{
    std::vector<std::string> candidates = {toPath(wxGetCwd()) + "/chiffres-demo"};
#ifdef PHONARA_DEMO_DIGITS_INSTALLED
    candidates.push_back(PHONARA_DEMO_DIGITS_INSTALLED);
#endif
#ifdef PHONARA_DEMO_DIGITS_BUILT
    candidates.push_back(PHONARA_DEMO_DIGITS_BUILT);
#endif
    for (const std::string& folder : candidates)
        if (findDigitMaterial(folder).ok) return folder;
    return {};
}

std::string ListeningTestFrame::demoSentencesFolder()
{
    std::vector<std::string> candidates = {toPath(wxGetCwd()) + "/phrases-demo"};
#ifdef PHONARA_DEMO_SENTENCES_INSTALLED
    candidates.push_back(PHONARA_DEMO_SENTENCES_INSTALLED);
#endif
#ifdef PHONARA_DEMO_SENTENCES_BUILT
    candidates.push_back(PHONARA_DEMO_SENTENCES_BUILT);
#endif
    for (const std::string& folder : candidates)
        if (findSentenceMaterial(folder).ok) return folder;
    return {};
}

void ListeningTestFrame::buildControls()
{
    auto* panel = new wxPanel(this);
    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);

    // Settings.
    auto* settings = new wxStaticBoxSizer(wxVERTICAL, panel, _("Réglages"));
    wxWindow* box = settings->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, wxSize(8, 6));
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(box, wxID_ANY, _("Matériel :")), 0, wxALIGN_CENTER_VERTICAL);
    auto* material = new wxBoxSizer(wxVERTICAL);
    demoMaterial_ = new wxRadioButton(box, wxID_ANY, _("Chiffres de démonstration"), wxDefaultPosition,
                                      wxDefaultSize, wxRB_GROUP);
    folderMaterial_ = new wxRadioButton(box, wxID_ANY, _("Dossier de chiffres (0.wav à 9.wav) :"));
    folder_ = new wxDirPickerCtrl(box, wxID_ANY, wxEmptyString, _("Choisissez le dossier des chiffres"));
    folder_->Bind(wxEVT_DIRPICKER_CHANGED, [this](wxFileDirPickerEvent&) { folderMaterial_->SetValue(true); });
    demoSentences_ = new wxRadioButton(box, wxID_ANY, _("Phrases de démonstration (notées par un expérimentateur)"));
    sentenceMaterial_ = new wxRadioButton(box, wxID_ANY, _("Liste de phrases (phrases.txt, 1.wav, 2.wav...) :"));
    sentenceFolder_ =
        new wxDirPickerCtrl(box, wxID_ANY, wxEmptyString, _("Choisissez le dossier de la liste de phrases"));
    sentenceFolder_->Bind(wxEVT_DIRPICKER_CHANGED,
                          [this](wxFileDirPickerEvent&) { sentenceMaterial_->SetValue(true); });
    material->Add(demoMaterial_);
    material->Add(folderMaterial_, 0, wxTOP, 4);
    material->Add(folder_, 0, wxEXPAND);
    material->Add(demoSentences_, 0, wxTOP, 8);
    material->Add(sentenceMaterial_, 0, wxTOP, 4);
    material->Add(sentenceFolder_, 0, wxEXPAND);
    grid->Add(material, 1, wxEXPAND);
    if (demoDigitsFolder().empty()) {
        demoMaterial_->Disable();
        folderMaterial_->SetValue(true);
    }
    if (demoSentencesFolder().empty()) demoSentences_->Disable();

    grid->Add(new wxStaticText(box, wxID_ANY, _("Traitement :")), 0, wxALIGN_CENTER_VERTICAL);
    auto* processing = new wxBoxSizer(wxVERTICAL);
    simulated_ = new wxRadioButton(box, wxID_ANY,
                                   ears_ ? _("Simulé (paramètres, carte et oreilles actuels)")
                                         : _("Simulé (paramètres et carte actuels)"),
                                   wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    unprocessed_ = new wxRadioButton(box, wxID_ANY, _("Sans simulation (référence)"));
    processing->Add(simulated_);
    processing->Add(unprocessed_, 0, wxTOP, 4);
    grid->Add(processing, 1, wxEXPAND);

    grid->Add(new wxStaticText(box, wxID_ANY, _("Nombre d'essais :")), 0, wxALIGN_CENTER_VERTICAL);
    trials_ = new wxSpinCtrl(box, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS, 2,
                             AdaptiveRule::kMaxTrials, AdaptiveRule{}.trials);
    grid->Add(trials_);
    grid->Add(new wxStaticText(box, wxID_ANY, _("Graine :")), 0, wxALIGN_CENTER_VERTICAL);
    std::random_device device;
    seed_ = new wxTextCtrl(box, wxID_ANY, wxString::Format(L"%u", static_cast<unsigned>(device() % 1000000u)));
    grid->Add(seed_, 1, wxEXPAND);
    grid->Add(new wxStaticText(box, wxID_ANY, _("Auditeur :")), 0, wxALIGN_CENTER_VERTICAL);
    listener_ = new wxTextCtrl(box, wxID_ANY, wxEmptyString);
    grid->Add(listener_, 1, wxEXPAND);
    settings->Add(grid, 0, wxEXPAND | wxALL, 6);
    startButton_ = new wxButton(box, ID_START, _("Commencer"));
    startButton_->SetDefault();  // Return starts a run from the settings
    settings->Add(startButton_, 0, wxALIGN_RIGHT | wxALL, 6);
    left->Add(settings, 0, wxEXPAND | wxALL, 8);

    // The answer: what was typed, and the large buttons.
    progress_ = new wxStaticText(panel, wxID_ANY, _("Réglez le test puis appuyez sur « Commencer »."));
    left->Add(progress_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    typed_ = new wxStaticText(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    wxFont big = typed_->GetFont();
    big.SetPointSize(36);
    big.MakeBold();
    typed_->SetFont(big);
    typed_->SetMinSize(wxSize(-1, typed_->GetCharHeight() + 8));
    left->Add(typed_, 0, wxEXPAND | wxALL, 6);

    wxFont buttonFont = panel->GetFont();
    buttonFont.SetPointSize(24);
    buttonFont.MakeBold();
    auto* keypad = new wxGridSizer(4, 3, 6, 6);
    const int order[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    digitButtons_.assign(10, nullptr);
    for (const int d : order) {
        auto* b = new wxButton(panel, ID_DIGIT0 + d, wxString::Format(L"%d", d), wxDefaultPosition, wxSize(84, 72));
        b->SetFont(buttonFont);
        digitButtons_[static_cast<std::size_t>(d)] = b;
        keypad->Add(b, 1, wxEXPAND);
    }
    eraseButton_ = new wxButton(panel, ID_ERASE, _("Effacer"), wxDefaultPosition, wxSize(84, 72));
    wxFont smaller = buttonFont;
    smaller.SetPointSize(14);
    eraseButton_->SetFont(smaller);
    keypad->Add(eraseButton_, 1, wxEXPAND);
    auto* zero = new wxButton(panel, ID_DIGIT0, L"0", wxDefaultPosition, wxSize(84, 72));
    zero->SetFont(buttonFont);
    digitButtons_[0] = zero;
    keypad->Add(zero, 1, wxEXPAND);
    validateButton_ = new wxButton(panel, ID_VALIDATE, _("Valider"), wxDefaultPosition, wxSize(84, 72));
    validateButton_->SetFont(smaller);
    keypad->Add(validateButton_, 1, wxEXPAND);
    left->Add(keypad, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 8);
    keypad_ = keypad;

    // The experimenter's side of a sentence trial, in place of the keypad.
    auto* sentenceArea = new wxBoxSizer(wxVERTICAL);
    wordsParent_ = panel;
    wordsSizer_ = new wxWrapSizer(wxHORIZONTAL);
    sentenceArea->Add(wordsSizer_, 0, wxEXPAND | wxALL, 4);
    auto* sentenceButtons = new wxBoxSizer(wxHORIZONTAL);
    revealButton_ = new wxButton(panel, ID_REVEAL, _("Montrer la phrase (Espace)"), wxDefaultPosition, wxSize(-1, 56));
    revealButton_->SetFont(smaller);
    sentenceValidate_ = new wxButton(panel, ID_VALIDATE, _("Valider (Entrée)"), wxDefaultPosition, wxSize(-1, 56));
    sentenceValidate_->SetFont(smaller);
    sentenceButtons->Add(revealButton_, 0, wxRIGHT, 8);
    sentenceButtons->Add(sentenceValidate_);
    sentenceArea->Add(sentenceButtons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 4);
    left->Add(sentenceArea, 0, wxEXPAND | wxALL, 8);
    sentenceArea_ = sentenceArea;
    left->Show(sentenceArea_, false);
    columns->Add(left, 0, wxEXPAND);

    // The plot and the results.
    auto* right = new wxBoxSizer(wxVERTICAL);
    canvas_ = new TrackCanvas(panel);
    right->Add(canvas_, 1, wxEXPAND | wxALL, 8);
    auto* results = new wxBoxSizer(wxHORIZONTAL);
    saveButton_ = new wxButton(panel, ID_SAVE, _("Enregistrer les résultats..."));
    results->Add(saveButton_, 0, wxRIGHT, 6);
    results->Add(new wxButton(panel, ID_COMPARE, _("Comparer des résultats...")), 0, wxRIGHT, 6);
    exportButton_ = new wxButton(panel, ID_EXPORT, _("Exporter la figure..."));
    results->Add(exportButton_);
    right->Add(results, 0, wxALL, 8);
    columns->Add(right, 1, wxEXPAND);

    panel->SetSizer(columns);
    auto* whole = new wxBoxSizer(wxVERTICAL);
    whole->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(whole);
    CreateStatusBar();
    saveButton_->Disable();
    for (wxButton* b : digitButtons_) b->Disable();
    eraseButton_->Disable();
    validateButton_->Disable();
    revealButton_->Disable();
    sentenceValidate_->Disable();
}

void ListeningTestFrame::setStatus(const wxString& text)
{
    status_ = text;
    SetStatusText(text);
}

void ListeningTestFrame::setSettingsEnabled(bool on)
{
    for (wxWindow* w : std::initializer_list<wxWindow*>{demoMaterial_, folderMaterial_, folder_, demoSentences_,
                                                       sentenceMaterial_, sentenceFolder_, simulated_, unprocessed_,
                                                       trials_, seed_, listener_, startButton_})
        w->Enable(on);
    if (on && demoDigitsFolder().empty()) demoMaterial_->Disable();
    if (on && demoSentencesFolder().empty()) demoSentences_->Disable();
}

bool ListeningTestFrame::loadDigitRun(const std::string& folder, std::uint64_t seed)
{
    const DigitMaterial material = findDigitMaterial(folder);
    if (!material.ok) {
        wxMessageBox(fromUtf8(material.message), _("Test d'écoute"), wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    std::array<Signal, 10> digits;
    for (std::size_t d = 0; d < 10; ++d) {
        CollectingSink sink;
        std::optional<Signal> sound = loadSound(material.paths[d], sink);
        if (!sound) {
            wxMessageBox(fromUtf8(sink.text), _("Test d'écoute"), wxOK | wxICON_EXCLAMATION, this);
            return false;
        }
        digits[d] = std::move(*sound);
    }
    std::shared_ptr<const TripletStimulus> stimulus;
    try {
        wxBusyCursor busy;
        stimulus = std::make_shared<const TripletStimulus>(digits, seed);
    } catch (const MetricError& e) {
        wxMessageBox(wxString::Format(_("Ces chiffres ne peuvent servir au test : %s."), fromUtf8(e.what())),
                     _("Test d'écoute"), wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    trialList_ = makeTrialList(seed, trialCount_);
    mix_ = [stimulus, list = trialList_](double snrDb, std::size_t index) {
        return stimulus->mixed(list.at(index), snrDb, index);
    };
    return true;
}

bool ListeningTestFrame::loadSentenceRun(const std::string& folder, std::uint64_t seed, int trials)
{
    SentenceMaterial material = findSentenceMaterial(folder);
    if (!material.ok) {
        wxMessageBox(fromUtf8(material.message), _("Test d'écoute"), wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    // Each sentence at most once, in the list's order: a longer run than the
    // list is cut to it.
    const std::size_t count = std::min(material.sentences.size(), static_cast<std::size_t>(trials));
    if (count < 2) {
        wxMessageBox(_("Un test de phrases demande au moins deux phrases."), _("Test d'écoute"),
                     wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    material.sentences.resize(count);
    std::vector<Signal> recordings;
    for (const Sentence& sentence : material.sentences) {
        CollectingSink sink;
        std::optional<Signal> sound = loadSound(sentence.path, sink);
        if (!sound) {
            wxMessageBox(fromUtf8(sink.text), _("Test d'écoute"), wxOK | wxICON_EXCLAMATION, this);
            return false;
        }
        recordings.push_back(std::move(*sound));
    }
    std::shared_ptr<const SentenceStimulus> stimulus;
    try {
        wxBusyCursor busy;
        stimulus = std::make_shared<const SentenceStimulus>(recordings, seed);
    } catch (const MetricError& e) {
        wxMessageBox(wxString::Format(_("Ces phrases ne peuvent servir au test : %s."), fromUtf8(e.what())),
                     _("Test d'écoute"), wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    sentences_ = std::move(material.sentences);
    trialCount_ = count;
    mix_ = [stimulus](double snrDb, std::size_t index) { return stimulus->mixed(index, snrDb, index); };
    return true;
}

bool ListeningTestFrame::startRun()
{
    if (running_) return false;
    unsigned long long seed = 0;
    if (!seed_->GetValue().ToULongLong(&seed)) {
        wxMessageBox(_("La graine doit être un nombre entier positif."), _("Test d'écoute"),
                     wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    const bool sentences = demoSentences_->GetValue() || sentenceMaterial_->GetValue();
    std::string folder;
    if (sentences)
        folder = demoSentences_->GetValue() ? demoSentencesFolder() : toPath(sentenceFolder_->GetPath());
    else
        folder = demoMaterial_->GetValue() ? demoDigitsFolder() : toPath(folder_->GetPath());
    trialCount_ = static_cast<std::size_t>(trials_->GetValue());
    if (sentences ? !loadSentenceRun(folder, seed, trials_->GetValue()) : !loadDigitRun(folder, seed)) return false;

    const bool simulate = simulated_->GetValue();
    AdaptiveRule rule;
    rule.trials = static_cast<int>(trialCount_);
    runMaterial_ = sentences ? TestMaterial::Sentences : TestMaterial::Digits;
    record_ = TestRecord{};
    record_.material = runMaterial_;
    record_.seed = seed;
    record_.rule = rule;
    record_.listener = toPath(listener_->GetValue());
    // The ears as the trials hear them: an implanted ear without a map of
    // its own takes the main window's.
    std::optional<EarsSetup> ears = simulate ? ears_ : std::nullopt;
    if (ears && map_) {
        if (ears->ears.left.kind == Ear::Kind::Implant && !ears->leftMap) ears->leftMap = map_;
        if (ears->ears.right.kind == Ear::Kind::Implant && !ears->rightMap) ears->rightMap = map_;
    }
    if (simulate) {
        record_.parametersText = paramFileText(params_);
        if (map_) record_.mapText = MapFile::toText(*map_);
        record_.condition = toPath(wxString::Format(_("%u canaux, simulé"), unsigned(params_.n_inserted_ch.get())));
        if (map_) record_.condition += ", " + map_->name;
        if (ears) {
            record_.earsText = ears->ears.toJson();
            for (const EarsPreset preset : {EarsPreset::Unilateral, EarsPreset::Bilateral, EarsPreset::Bimodal,
                                            EarsPreset::SingleSidedDeafness})
                if (Ears::preset(preset) == ears->ears)
                    record_.condition += std::string(", ") + Ears::presetName(preset);
        }
    } else {
        record_.condition = toPath(_("sans simulation"));
    }
    record_.condition += " (" + std::filesystem::path(folder).filename().string() + ")";

    // The worker's own copies: nothing it reads changes while it runs.
    std::optional<SimParams> params = simulate ? std::optional<SimParams>(params_) : std::nullopt;
    std::optional<ChannelLayout> layout = simulate && map_ ? map_->layout(params_) : std::nullopt;
    auto simulation = std::make_shared<const TrialSimulation>(params, layout, ears, seed);
    queue_.reset();
    queue_ = std::make_unique<StimulusQueue>([simulation, mix = mix_](double snrDb, std::size_t index) {
        return simulation->render(mix(snrDb, index), index);
    });
    track_ = AdaptiveTrack(rule);
    queue_->request(0, track_.nextSnrDb());
    compared_.clear();

    // The automatic save: the user's data folder, named after the start time.
    const wxString dataDir = wxStandardPaths::Get().GetUserDataDir() + L"/tests-ecoute";
    wxFileName::Mkdir(dataDir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString stamp = wxDateTime::Now().Format(L"%Y%m%d-%H%M%S");
    autoSavePath_ = toPath(dataDir + L"/" + stamp + wxString::Format(L"-%llu.csv", seed));

    running_ = true;
    trialsPlayed_ = 0;
    setSettingsEnabled(false);
    saveButton_->Disable();
    showAnswerPanel();
    runStart_ = std::chrono::steady_clock::now();
    presentTrial();
    return true;
}

void ListeningTestFrame::showAnswerPanel()
{
    const bool sentences = runMaterial_ == TestMaterial::Sentences;
    if (wxSizer* parent = typed_->GetContainingSizer()) {
        parent->Show(keypad_, !sentences);
        parent->Show(typed_, !sentences);
        parent->Show(sentenceArea_, sentences);
        parent->Layout();
    }
    Layout();
}

void ListeningTestFrame::presentTrial()
{
    const std::size_t index = track_.trialCount();
    const double snr = track_.nextSnrDb();
    std::string error;
    std::optional<TrialSound> sound;
    {
        wxBusyCursor busy;  // only when the worker is behind
        sound = queue_->take(index, snr, error);
    }
    queue_->dropBefore(index + 1);
    if (!sound) {
        running_ = false;
        setSettingsEnabled(true);
        wxMessageBox(wxString::Format(_("On n'a pas pu préparer l'essai : %s."), fromUtf8(error)),
                     _("Test d'écoute"), wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    // The next trial's two possible sounds, made while this one is answered.
    if (index + 1 < trialCount_) {
        for (const bool right : {true, false}) {
            AdaptiveTrack next = track_;
            next.record(right);
            queue_->request(index + 1, next.nextSnrDb());
        }
    }

    answering_ = true;
    if (runMaterial_ == TestMaterial::Sentences) {
        clearWords();
        progress_->SetLabel(wxString::Format(
            _("Essai %zu sur %zu : la personne répète la phrase, puis appuyez sur Espace pour en voir les mots."),
            index + 1, trialCount_));
        revealButton_->Enable();
        sentenceValidate_->Disable();
    } else {
        typedAnswer_.clear();
        showTyped();
        progress_->SetLabel(wxString::Format(_("Essai %zu sur %zu : écoutez, puis tapez les trois chiffres."),
                                             index + 1, trialCount_));
        for (wxButton* b : digitButtons_) b->Enable();
        eraseButton_->Enable();
        validateButton_->Disable();
    }
    SetFocus();

    stopSound();
    ++trialsPlayed_;
    lastTrialStereo_ = sound->stereo();
    const std::string path = temporaryWav();
    CollectingSink sink;
    bool played = sound->stereo() ? writeStereoWav(sound->left, *sound->right, path, sink)
                                  : writeWav(sound->left, path, sink);
    if (played) {
        audioOpen_ = audio_.open(path);
        played = audioOpen_ && audio_.startPlaying();
        if (!played) sink.show(audio_.lastResult().message);
    }
    std::remove(path.c_str());
    // Without sound the run goes on: the listener sees why and may stop.
    setStatus(played ? wxString() : wxString::Format(_("On n'a pas pu jouer l'essai : %s"), fromUtf8(sink.text)));
}

void ListeningTestFrame::clearWords()
{
    sentenceShown_ = false;
    wordsSizer_->Clear(true);
    wordButtons_.clear();
    sentenceArea_->Layout();
}

void ListeningTestFrame::revealSentence()
{
    if (!answering_ || runMaterial_ != TestMaterial::Sentences || sentenceShown_) return;
    sentenceShown_ = true;
    const Sentence& sentence = sentences_.at(track_.trialCount());
    wxFont font = wordsParent_->GetFont();
    font.SetPointSize(18);
    for (std::size_t w = 0; w < sentence.words.size(); ++w) {
        // The key that marks the word: 1 to 9, then 0 for the tenth.
        const wxString label = wxString::Format(L"%zu  %s", (w + 1) % 10, fromUtf8(sentence.words[w]));
        auto* button = new wxToggleButton(wordsParent_, wxID_ANY, label, wxDefaultPosition, wxSize(-1, 56));
        button->SetFont(font);
        button->Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { SetFocus(); });
        wordsSizer_->Add(button, 0, wxALL, 4);
        wordButtons_.push_back(button);
    }
    revealButton_->Disable();
    sentenceValidate_->Enable();
    progress_->SetLabel(_("Marquez les mots répétés correctement (clic, ou touches 1 à 9 et 0 pour le dixième), "
                          "puis validez (Entrée)."));
    Layout();
    SetFocus();
}

void ListeningTestFrame::toggleWord(std::size_t word)
{
    if (!sentenceShown_ || word >= wordButtons_.size()) return;
    wordButtons_[word]->SetValue(!wordButtons_[word]->GetValue());
}

void ListeningTestFrame::stopSound()
{
    if (!audioOpen_) return;
    audio_.stopPlaying();
    audio_.close();
    audioOpen_ = false;
}

void ListeningTestFrame::addDigit(int digit)
{
    if (!answering_ || typedAnswer_.size() >= 3) return;
    typedAnswer_.push_back(static_cast<char>('0' + digit));
    showTyped();
}

void ListeningTestFrame::eraseDigit()
{
    if (!answering_ || typedAnswer_.empty()) return;
    typedAnswer_.pop_back();
    showTyped();
}

void ListeningTestFrame::showTyped()
{
    wxString shown;
    for (std::size_t i = 0; i < 3; ++i) {
        if (i > 0) shown += L"  ";
        shown += i < typedAnswer_.size() ? wxString(typedAnswer_[i]) : wxString(L"_");
    }
    typed_->SetLabel(shown);
    if (validateButton_) validateButton_->Enable(answering_ && typedAnswer_.size() == 3);
}

void ListeningTestFrame::answer()
{
    const bool sentences = runMaterial_ == TestMaterial::Sentences;
    // The published digit procedure asks for all three digits (a guess when
    // unsure); a sentence is scored once its words are shown.
    if (!answering_ || (sentences ? !sentenceShown_ : typedAnswer_.size() != 3)) return;
    answering_ = false;
    const std::size_t index = track_.trialCount();
    TrialRecord trial;
    trial.snrDb = track_.nextSnrDb();
    if (sentences) {
        std::vector<bool> words;
        for (const wxToggleButton* b : wordButtons_) words.push_back(b->GetValue());
        trial.sentence = static_cast<int>(index) + 1;
        trial.answer = wordMaskText(words);
        trial.right = sentenceRight(words);
        trial.wordsShown = static_cast<int>(words.size());
        trial.wordsRight = static_cast<int>(std::count(words.begin(), words.end(), true));
        revealButton_->Disable();
        sentenceValidate_->Disable();
    } else {
        trial.stimulus = trialList_[index];
        trial.answer = typedAnswer_;
        trial.right = tripletRight(trial.stimulus, typedAnswer_);
        trial.wordsShown = 3;
        trial.wordsRight = digitsRight(trial.stimulus, typedAnswer_);
    }
    trial.timeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - runStart_).count();
    record_.trials.push_back(trial);
    track_.record(trial.right);
    autoSave();
    showPlot();
    if (track_.finished())
        finishRun();
    else
        presentTrial();
}

void ListeningTestFrame::finishRun()
{
    stopSound();
    running_ = false;
    queue_.reset();
    for (wxButton* b : digitButtons_) b->Disable();
    eraseButton_->Disable();
    validateButton_->Disable();
    revealButton_->Disable();
    sentenceValidate_->Disable();
    typedAnswer_.clear();
    showTyped();
    if (runMaterial_ == TestMaterial::Sentences) clearWords();
    setSettingsEnabled(true);
    saveButton_->Enable();
    if (const auto estimate = track_.estimate()) {
        wxString line = wxString::Format(_("Seuil : %s RSB (écart type %s, %d inversions)."),
                                         snrText(estimate->thresholdDb),
                                         snrText(estimate->standardDeviationDb).Mid(1), estimate->reversalsUsed);
        progress_->SetLabel(line);
    } else {
        progress_->SetLabel(_("Test terminé, sans seuil : trop peu d'inversions. Recommencez avec plus d'essais."));
    }
    setStatus(wxString::Format(_("Résultats enregistrés automatiquement dans %s"), fromUtf8(autoSavePath_)));
}

void ListeningTestFrame::autoSave()
{
    std::string reason;
    if (!writeResultsCsv(record_, autoSavePath_, reason))
        setStatus(wxString::Format(_("On n'a pas pu enregistrer automatiquement les résultats (%s)."),
                                   fromUtf8(reason)));
}

void ListeningTestFrame::showPlot()
{
    if (!compared_.empty()) {
        canvas_->setRuns(compared_, comparedTitle_);
        return;
    }
    std::vector<PlottedRun> runs;
    std::string title = toPath(runMaterial_ == TestMaterial::Sentences ? _("Test des phrases")
                                                                       : _("Test des triplets de chiffres"));
    if (!record_.listener.empty()) title += " — " + record_.listener;
    if (running_ || !record_.trials.empty()) runs.push_back(plottedRun(track_, record_.condition));
    canvas_->setRuns(std::move(runs), title);
}

bool ListeningTestFrame::compareFiles(const std::vector<std::string>& paths)
{
    std::vector<PlottedRun> runs;
    std::string listener;
    bool sameListener = true;
    for (const std::string& path : paths) {
        std::string error;
        const std::optional<TestRecord> record = readResultsCsv(path, error);
        if (!record) {
            wxMessageBox(fromUtf8(error), _("Comparer des résultats"), wxOK | wxICON_EXCLAMATION, this);
            return false;
        }
        if (runs.empty()) listener = record->listener;
        sameListener = sameListener && record->listener == listener;
        const std::string label = record->condition.empty() ? std::filesystem::path(path).filename().string()
                                                            : record->condition;
        runs.push_back(plottedRun(replayTrack(*record), label));
    }
    if (runs.empty()) return false;
    compared_ = std::move(runs);
    comparedTitle_ = toPath(_("Comparaison des essais"));
    if (!listener.empty()) comparedTitle_ += " — " + listener;
    if (!sameListener)
        setStatus(_("Attention : ces résultats ne sont pas tous du même auditeur."));
    showPlot();
    return true;
}

void ListeningTestFrame::OnStart(wxCommandEvent& /*event*/) { startRun(); }

void ListeningTestFrame::OnDigit(wxCommandEvent& event) { addDigit(event.GetId() - ID_DIGIT0); }

void ListeningTestFrame::OnErase(wxCommandEvent& /*event*/) { eraseDigit(); }

void ListeningTestFrame::OnValidate(wxCommandEvent& /*event*/) { answer(); }

void ListeningTestFrame::OnReveal(wxCommandEvent& /*event*/) { revealSentence(); }

void ListeningTestFrame::OnCharHook(wxKeyEvent& event)
{
    if (!running_) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    if (runMaterial_ == TestMaterial::Sentences) {
        // The experimenter's keys: Space shows the words, a digit marks one
        // (1 the first, 0 the tenth), Return validates.
        if (key == WXK_SPACE)
            revealSentence();
        else if (key >= '0' && key <= '9')
            toggleWord(static_cast<std::size_t>((key - '0' + 9) % 10));
        else if (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD9)
            toggleWord(static_cast<std::size_t>((key - WXK_NUMPAD0 + 9) % 10));
        else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
            answer();
        else
            event.Skip();
        return;
    }
    if (key >= '0' && key <= '9')
        addDigit(key - '0');
    else if (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD9)
        addDigit(key - WXK_NUMPAD0);
    else if (key == WXK_BACK || key == WXK_DELETE || key == WXK_NUMPAD_DELETE)
        eraseDigit();
    else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
        answer();
    else
        event.Skip();
}

void ListeningTestFrame::OnSave(wxCommandEvent& /*event*/)
{
    wxString name = listener_->GetValue();
    if (name.empty()) name = _("resultats");
    wxFileDialog dialog(this, _("Enregistrer les résultats du test"), wxEmptyString,
                        name + wxDateTime::Now().Format(L"-%Y%m%d-%H%M.csv"), _("Fichiers CSV (*.csv)|*.csv"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    std::string reason;
    if (!writeResultsCsv(record_, toPath(dialog.GetPath()), reason))
        wxMessageBox(wxString::Format(_("On n'a pas pu écrire le fichier %s (%s)."), dialog.GetPath(),
                                      fromUtf8(reason)),
                     _("Test d'écoute"), wxOK | wxICON_EXCLAMATION, this);
}

void ListeningTestFrame::OnCompare(wxCommandEvent& /*event*/)
{
    if (running_) return;
    wxFileDialog dialog(this, _("Choisissez les résultats d'un même auditeur"), wxEmptyString, wxEmptyString,
                        _("Fichiers CSV (*.csv)|*.csv"), wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    wxArrayString chosen;
    dialog.GetPaths(chosen);
    std::vector<std::string> paths;
    for (const wxString& p : chosen) paths.push_back(toPath(p));
    compareFiles(paths);
}

void ListeningTestFrame::OnExport(wxCommandEvent& /*event*/)
{
    wxFileDialog dialog(this, _("Exporter la figure"), wxEmptyString, L"seuil.png",
                        _("Image PNG (*.png)|*.png|Dessin SVG (*.svg)|*.svg|Document PDF (*.pdf)|*.pdf"),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) return;
    const FigureFormat formats[] = {FigureFormat::Png, FigureFormat::Svg, FigureFormat::Pdf};
    const int chosen = std::clamp(dialog.GetFilterIndex(), 0, 2);
    FigureFormat format = formats[chosen];
    wxFileName name(dialog.GetPath());
    if (const auto typed = parseFigureFormat(toPath(name.GetExt())))
        format = *typed;
    else
        name.SetExt(fromUtf8(figureExtension(format)).Mid(1));
    std::string error;
    if (!writeTrackPlot(toPath(name.GetFullPath()), format, canvas_->runs(), canvas_->title(), error))
        wxMessageBox(fromUtf8(error), _("Exporter la figure"), wxOK | wxICON_EXCLAMATION, this);
}

void ListeningTestFrame::OnClose(wxCloseEvent& event)
{
    // Nothing is lost: every answer is already in the automatic save.
    stopSound();
    queue_.reset();
    running_ = false;
    event.Skip();
}

}  // namespace phonara
