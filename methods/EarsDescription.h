// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The methods description of a listener's two ears (an ears file): which
// ear is what, the presentation level and the ears' shared output
// calibration, then for each ear what it does to the sound with its
// constants and their sources (front-end compression, loudness growth with
// the electrodes' threshold and comfort levels and where they come from, the
// hearing aid, the hearing-loss simulation's smearing and recruitment), as a
// paragraph and a Markdown table of both ears; then each implanted ear's
// processing, described as MethodsDescription describes one implant.
//
// Every number is read from the models a run uses (the same defaults, the
// same prescription and the same per-frequency constants), so the text
// follows them.

#include "binaural/EarsSetup.h"
#include "methods/MethodsDescription.h"
#include "params/SimParams.h"

#include <string>

namespace phonara {

class EarsDescription {
public:
    using Language = MethodsDescription::Language;

    // `context`: the run's version, build, seed and noise; its map name and
    // ear fields are set here for each ear.
    EarsDescription(const SimParams& params, EarsSetup setup, MethodsDescription::Context context);

    std::string text(Language language) const;

private:
    SimParams params_;
    EarsSetup setup_;
    MethodsDescription::Context context_;
};

}  // namespace phonara
