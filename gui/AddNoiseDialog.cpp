// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/AddNoiseDialog.h"

#include "batch/Manifest.h"
#include "batch/NoiseCondition.h"
#include "batch/Sha256.h"
#include "gui/GuiMessageSink.h"
#include "gui/RealParamCtrl.h"
#include "metrics/MetricError.h"
#include "metrics/NoiseMixer.h"
#include "sound/SoundDoc.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"

#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <cmath>
#include <limits>
#include <new>

namespace phonara {

namespace {

wxString fromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

wxString soundWildcard()
{
    wxString patterns;
    for (const std::string& ext : soundFileExtensions()) {
        const wxString lower = L"*." + fromUtf8(ext);
        patterns += (patterns.empty() ? L"" : L";") + lower + L";" + lower.Upper();
    }
    return _(L"Sons") + L"|" + patterns + L"|" + _(L"Tous les fichiers (*)") + L"|*";
}

}  // namespace

AddNoiseDialog::AddNoiseDialog(wxWindow* parent, const wxString& soundName)
    : wxDialog(parent, wxID_ANY, _(L"Ajouter du bruit"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* intro = new wxStaticText(this, wxID_ANY, wxString::Format(_(L"Mélanger %s avec un bruit :"), soundName));
    fileChoice_ = new wxRadioButton(this, wxID_ANY, _(L"Un fichier de bruit :"), wxDefaultPosition, wxDefaultSize,
                                    wxRB_GROUP);
    file_ = new wxFilePickerCtrl(this, wxID_ANY, wxEmptyString, _(L"Choisissez un fichier de bruit"),
                                 soundWildcard(), wxDefaultPosition, wxSize(360, -1),
                                 wxFLP_OPEN | wxFLP_FILE_MUST_EXIST | wxFLP_USE_TEXTCTRL);
    shapedChoice_ = new wxRadioButton(this, wxID_ANY,
                                      _(L"Un bruit de parole fait à partir du son (même spectre à long terme)"));
    shapedChoice_->SetValue(true);

    auto* grid = new wxFlexGridSizer(2, 6, 8);
    grid->Add(new wxStaticText(this, wxID_ANY, _(L"Rapport signal sur bruit (dB) :")), 0, wxALIGN_CENTER_VERTICAL);
    snr_ = new wxTextCtrl(this, wxID_ANY, L"0");
    snr_->SetToolTip(_(L"De -120 à 120 dB ; la virgule décimale est acceptée"));
    grid->Add(snr_, 0, wxEXPAND);
    grid->Add(new wxStaticText(this, wxID_ANY, _(L"Graine :")), 0, wxALIGN_CENTER_VERTICAL);
    seed_ = new wxTextCtrl(this, wxID_ANY, L"1");
    seed_->SetToolTip(_(L"Un entier de 0 à 2147483647 : la même graine donne le même début de bruit"));
    grid->Add(seed_, 0, wxEXPAND);
    grid->AddGrowableCol(1);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(intro, 0, wxALL, 10);
    sizer->Add(shapedChoice_, 0, wxLEFT | wxRIGHT, 10);
    sizer->Add(fileChoice_, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    sizer->Add(file_, 0, wxEXPAND | wxLEFT | wxRIGHT, 30);
    sizer->Add(grid, 0, wxEXPAND | wxALL, 10);
    sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
    SetSizerAndFit(sizer);

    // The picker stays usable: choosing a file selects its button.
    file_->Bind(wxEVT_FILEPICKER_CHANGED, [this](wxFileDirPickerEvent&) { fileChoice_->SetValue(true); });
    Bind(wxEVT_BUTTON, &AddNoiseDialog::OnOk, this, wxID_OK);
}

void AddNoiseDialog::setNoiseFile(const wxString& path)
{
    file_->SetPath(path);
    fileChoice_->SetValue(true);
}

void AddNoiseDialog::setSpeechShaped() { shapedChoice_->SetValue(true); }
void AddNoiseDialog::setSnrText(const wxString& text) { snr_->ChangeValue(text); }
void AddNoiseDialog::setSeedText(const wxString& text) { seed_->ChangeValue(text); }

bool AddNoiseDialog::choice(Choice& chosen, wxString& problem) const
{
    chosen = Choice();
    if (fileChoice_->GetValue()) {
        chosen.noiseFile = file_->GetPath().utf8_str().data();
        if (chosen.noiseFile.empty()) {
            problem = _(L"Choisissez un fichier de bruit, ou le bruit de parole fait à partir du son.");
            return false;
        }
    }
    double snr = 0.0;
    if (!parseRealEntry(snr_->GetValue().Strip(wxString::both), snr) || !std::isfinite(snr) ||
        std::fabs(snr) > mixing::kMaximumSnr) {
        problem = wxString::Format(_(L"Le rapport signal sur bruit doit être un nombre de -%g à %g dB, pas « %s »."),
                                   mixing::kMaximumSnr, mixing::kMaximumSnr, snr_->GetValue());
        return false;
    }
    chosen.snrDb = snr;
    long seed = 0;
    const wxString seedText = seed_->GetValue().Strip(wxString::both);
    if (!seedText.ToCLong(&seed) || seed < 0 || seed > std::numeric_limits<std::int32_t>::max()) {
        problem = wxString::Format(_(L"La graine doit être un entier de 0 à 2147483647, pas « %s »."), seedText);
        return false;
    }
    chosen.seed = static_cast<std::int32_t>(seed);
    return true;
}

void AddNoiseDialog::OnOk(wxCommandEvent& event)
{
    Choice chosen;
    wxString problem;
    if (!choice(chosen, problem)) {
        wxMessageBox(problem, _(L"Ajouter du bruit"), wxOK | wxICON_EXCLAMATION, this);
        return;
    }
    event.Skip();
}

AddNoiseDialog::Mixed AddNoiseDialog::mix(const SoundDoc& speech, const Choice& chosen,
                                          const std::function<bool(const std::string&)>& taken,
                                          wxString& problem)
{
    Mixed mixed;
    const Signal* samples = speech.signal();
    if (!samples) {
        problem = _(L"Ce son n'a pas encore d'échantillons.");
        return mixed;
    }
    wxBusyCursor busy;
    std::shared_ptr<const Signal> noise;
    std::string digest;
    if (!chosen.noiseFile.empty()) {
        std::string error;
        std::optional<Signal> loaded = loadSound(chosen.noiseFile, error);
        if (!loaded) {
            problem = wxString::Format(_(L"On n'a pas pu lire le bruit %s : %s"), fromUtf8(chosen.noiseFile),
                                       fromUtf8(error));
            return mixed;
        }
        noise = std::make_shared<const Signal>(std::move(*loaded));
        digest = sha256OfFile(chosen.noiseFile).value_or("");
    }
    const NoiseCondition condition(noise, digest, chosen.snrDb, chosen.seed);
    ManifestRow row;
    // A stereo sound (a two-ear result) is mixed as phonara-sim --ears mixes
    // a two-channel input: one noise in both ears, set against both ears'
    // speech.
    Signal mixture;
    std::optional<std::pair<Signal, Signal>> mixedEars;
    try {
        if (const Signal* right = speech.rightSignal())
            mixedEars = condition.mixEars(*samples, *right, row);
        else
            mixture = condition.mix(*samples, row);
    } catch (const MetricError& e) {
        problem = wxString::Format(_(L"On n'a pas pu ajouter le bruit : %s"), fromUtf8(e.what()));
        return mixed;
    } catch (const std::bad_alloc&) {
        problem = _(L"Pas assez de mémoire pour ajouter le bruit.");
        return mixed;
    }

    // phonara-sim's name for the mixture of this sound at this SNR.
    const std::string named = NoiseCondition::mixturePath(condition.renamed(derivedName(speech.getName(), 0)));
    std::string name = named;
    const std::string stem = named.substr(0, named.size() - 4);  // without ".wav"
    for (int n = 2; taken && taken(name); ++n) name = stem + " (" + std::to_string(n) + ").wav";

    auto sound = std::make_unique<SoundDoc>(GuiMessageSink::instance());
    if (!(mixedEars ? sound->takeStereoSamples(mixedEars->first, mixedEars->second, name)
                    : sound->takeSamples(mixture, name))) {
        problem = _(L"On n'a pas pu ajouter le bruit.");
        return mixed;
    }
    // Summary lines, like those of a processed sound, read the same in every language.
    mixed.sound = std::move(sound);
    mixed.summary.push_back(wxString::Format(L"Origine du son: %s", fromUtf8(speech.getName())));
    if (noise)
        mixed.summary.push_back(wxString::Format(L"Bruit : %s (SHA-256 %s)", fromUtf8(chosen.noiseFile),
                                                 fromUtf8(digest)));
    else
        mixed.summary.push_back(L"Bruit : bruit de parole fait à partir du son");
    mixed.summary.push_back(wxString::Format(L"RSB = %s dB; décalage du bruit = %s échantillons; graine = %d",
                                             fromUtf8(row.snrDb), fromUtf8(row.noiseOffset), int(chosen.seed)));
    return mixed;
}

}  // namespace phonara
