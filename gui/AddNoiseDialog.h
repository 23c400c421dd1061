// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "Ajouter du bruit..." on a sound: the noise (a sound file, or a
// speech-shaped noise made from the sound itself), the signal-to-noise ratio
// in dB (a decimal comma read as the point, as in the parameter dialog) and
// the seed that draws the noise's starting point and phases.
//
// The mixing itself is phonara-sim's (NoiseCondition): the speech level is
// the plain RMS of the whole sound, the noise looped or cut from an offset
// drawn from the seed, the mixture scaled to a peak of 0.9999. The new sound
// is named as phonara-sim names its mixtures ("voix.wav" at -5 dB gives
// "voix_snr-5.wav"). A stereo sound (a two-ear result) gives a stereo
// mixture, mixed as phonara-sim --ears mixes a two-channel input.

#include <wx/dialog.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxRadioButton;
class wxTextCtrl;
class wxFilePickerCtrl;

namespace phonara {

class SoundDoc;

class AddNoiseDialog : public wxDialog {
public:
    struct Choice {
        std::string noiseFile;  // empty: speech-shaped noise made from the sound
        double snrDb = 0.0;
        std::int32_t seed = 1;
    };

    // What mixing gives: the new sound and its summary lines (origin, noise,
    // SNR, offset and seed).
    struct Mixed {
        std::unique_ptr<SoundDoc> sound;
        std::vector<wxString> summary;
    };

    AddNoiseDialog(wxWindow* parent, const wxString& soundName);

    // For tests, and to reopen the dialog with earlier entries.
    void setNoiseFile(const wxString& path);
    void setSpeechShaped();
    void setSnrText(const wxString& text);
    void setSeedText(const wxString& text);

    // The entries read; false with `problem` (French) when one is not valid.
    bool choice(Choice& chosen, wxString& problem) const;

    // Mixes `speech` as `chosen` says. Nothing, with `problem` set, when the
    // noise file cannot be read or no mixture can be made (a silent sound or
    // noise, a sound too short to shape a noise from). `taken` says which
    // names the window's other sounds use: a taken name gets " (2)", " (3)"...
    static Mixed mix(const SoundDoc& speech, const Choice& chosen,
                     const std::function<bool(const std::string&)>& taken, wxString& problem);

private:
    void OnOk(wxCommandEvent& event);

    wxRadioButton* fileChoice_ = nullptr;
    wxRadioButton* shapedChoice_ = nullptr;
    wxFilePickerCtrl* file_ = nullptr;
    wxTextCtrl* snr_ = nullptr;
    wxTextCtrl* seed_ = nullptr;
};

}  // namespace phonara
