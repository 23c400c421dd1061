// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A complete description of one simulation set-up, ready to paste into the
// methods section of a paper: a paragraph and a Markdown table of every
// setting, then a Markdown table of every channel's analysis and synthesis
// band. Everything numeric is read from the engine built for these settings
// (the same CisProcessor a run uses), so the text cannot drift from what the
// program does.
//
// Reports what vocoder and implant-simulation studies are asked to report
// (M. Cychosz, M. B. Winn, M. J. Goupell (2024), "How to vocode: Using channel
// vocoders for cochlear-implant research", J. Acoust. Soc. Am. 155(4),
// 2407-2437, doi:10.1121/10.0025274):
// the analysis filters (number, edges, spacing, type, order and slopes), the
// envelope extraction and its cutoff, the carrier and its bands, the
// stimulation rate and channel selection, current spread, any acoustic
// (low-frequency) part, level handling, the random seed, the software and
// its build, and the output's delay.

#include "dsp/ChannelLayout.h"
#include "params/SimParams.h"

#include <cstdint>
#include <optional>
#include <string>

namespace phonara {

class MethodsDescription {
public:
    enum class Language { English, French };

    struct Context {
        std::string version = "unknown";  // the program's version
        std::string build = "unknown";    // the source commit it was built from
        std::int32_t seed = 1;
        std::string noise = "frozen";  // "frozen" or "fresh"
        std::string mapName;           // the implant map's name; "" for none
        // One implanted ear of a listener's two (EarsDescription): its side,
        // the number of its first table, and whether the ears work at real
        // levels (loudness growth and one output calibration instead of a
        // fixed peak). Side::None: the one-implant description of today.
        enum class Side { None, Left, Right };
        Side side = Side::None;
        int firstTable = 1;
        bool realLevels = false;
    };

    // `layout` (read now, not kept): the bands and electrode places of a
    // given implant, as a run with that map uses them.
    MethodsDescription(const SimParams& params, const ChannelLayout* layout, Context context);

    std::string text(Language language) const;

    // "en" or "fr"; nothing for any other text.
    static std::optional<Language> languageFromName(const std::string& name);

private:
    SimParams params_;
    std::optional<ChannelLayout> layout_;
    Context context_;
};

}  // namespace phonara
