// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One simulation run off the GUI thread: the engine works on a helper thread
// while a small window shows its progress and offers "Annuler", and the event
// loop goes on with every other window of the program disabled. Clicks and
// keys aimed at the main window while it runs are dropped there and then,
// instead of waiting in the queue to be carried out once it has finished.

#include "binaural/BinauralSimulator.h"
#include "dsp/ChannelLayout.h"
#include "dsp/Signal.h"
#include "dsp/StimulationPattern.h"
#include "params/SimParams.h"

#include <wx/translation.h>

#include <cstdint>
#include <optional>

class wxWindow;

namespace phonara {

class SimulationRun {
public:
    // The title of the progress window (tests find it by it).
    static constexpr const wchar_t* kTitle = wxTRANSLATE(L"Simulation en cours");

    // Simulates `input` with `params`, drawing from the program's noise
    // generator, with the progress window over `parent`. Returns the result,
    // or nothing when the user cancelled (no half result: the generator is
    // left as it was). `input` must stay unchanged until it returns. An
    // allocation failure in the engine propagates as std::bad_alloc. The
    // run's stimulation pattern goes to `pattern` when given. With `layout`
    // the run simulates that implant's bands and electrodes.
    static std::optional<Signal> run(wxWindow* parent, const Signal& input, const SimParams& params,
                                     StimulationPattern* pattern = nullptr, const ChannelLayout* layout = nullptr);

    // The same for two ears: `left` and `right` (same length) heard by the
    // ears of `simulator`, its noise from `seed`. "Annuler" stops it at the
    // end of the ear being simulated (at once for a single implant).
    static std::optional<BinauralSimulator::Stereo> runEars(wxWindow* parent, const Signal& left,
                                                            const Signal& right, const BinauralSimulator& simulator,
                                                            std::int32_t seed);
};

}  // namespace phonara
