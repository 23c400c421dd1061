// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the pictures of one sound are drawn from, computed once and then
// only read (so it can be built on a worker thread and shared with the GUI):
// for an unprocessed sound its spectrogram; for a processed sound also its
// source's spectrogram, the electrodogram of the run and the band map; for
// the stereo result of a two-ear simulation its source's spectrogram and
// each ear's (`own` the left ear, `right` the right ear).
// Nothing here knows a widget or a file.

#include "dsp/Signal.h"
#include "dsp/StimulationPattern.h"
#include "metrics/Intelligibility.h"
#include "params/SimParams.h"
#include "views/BandMap.h"
#include "views/Electrodogram.h"
#include "views/Spectrogram.h"

#include <memory>
#include <optional>
#include <string>

namespace phonara {

struct SoundViews {
    std::string name;        // the sound's name, shown as the figure's title
    std::string sourceName;  // processed: its source's name
    double duration = 0.0;   // s
    std::shared_ptr<const Spectrogram> own;
    std::shared_ptr<const Spectrogram> source;            // processed and stereo with a source only
    std::shared_ptr<const Spectrogram> right;             // stereo only: the right ear
    std::shared_ptr<const Electrodogram> electrodogram;   // processed only
    std::optional<BandMap> bands;                         // processed only
    // Processed, when its source's samples were at hand: STOI, extended STOI
    // and NCM against the source, or else the metrics' own reason why none
    // could be computed (French).
    std::optional<IntelligibilityScores> scores;
    std::string scoresProblem;

    bool processed() const { return electrodogram != nullptr; }
    bool stereo() const { return right != nullptr; }

    // An unprocessed sound: its spectrogram alone.
    static SoundViews ofSound(const std::string& name, const Signal& sound);
    // A processed sound: `sourceSpectrogram` and `pattern` kept from the run
    // (either may be null: that picture stays empty), `params` the run's,
    // `map` the implant map it was made with (none: the parameters' implant).
    static SoundViews ofProcessed(const std::string& name, const Signal& sound,
                                  const std::string& sourceName,
                                  std::shared_ptr<const Spectrogram> sourceSpectrogram,
                                  std::shared_ptr<const StimulationPattern> pattern,
                                  const SimParams& params, const ImplantMap* map = nullptr);

    // A two-ear result: each ear's spectrogram and its source's; without a
    // source (a stereo sound mixed with noise), its ears alone.
    static SoundViews ofStereo(const std::string& name, const Signal& left, const Signal& right,
                               const std::string& sourceName,
                               std::shared_ptr<const Spectrogram> sourceSpectrogram);

    // Scores `sound`, made from `source` with `params`, as phonara-sim
    // --score does: the result advanced by the processing's delay, then the
    // three metrics. Sets `scores` or `scoresProblem`.
    void scoreAgainst(const Signal& source, const Signal& sound, const SimParams& params);
};

}  // namespace phonara
