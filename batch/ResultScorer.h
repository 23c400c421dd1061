// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// phonara-sim --score: the intelligibility of each result (STOI, extended
// STOI, NCM) against a clean reference: the input itself, one file for every
// input (--reference) or the file of the same name in a folder
// (--reference-dir).
//
// The result lags its input by the processing's delay; it is advanced by that
// many samples (outputDelaySeconds at the working rate) before scoring, so
// that the metrics compare the same moments. The reference is loaded as every
// input is (mono, working rate, peak 0.9999), after the simulation, so that a
// long input is never held twice.

#include "dsp/Signal.h"
#include "hearing/Ears.h"
#include "params/SimParams.h"

#include <optional>
#include <string>

namespace phonara {

class ResultScorer {
public:
    struct Scores {
        std::string stoi, estoi, ncm;  // four decimals; all empty when no score could be computed
        std::string warning;           // why not (French), with the input's name; empty on success
    };

    // At most one of `referenceFile` and `referenceDir`.
    ResultScorer(const SimParams& params, std::optional<std::string> referenceFile,
                 std::optional<std::string> referenceDir);

    // The reference of `input`: the --reference file, else the file of the
    // folder named like the input (the same name, else the one file of the
    // same name before its extension), else the input. Empty with `error`
    // set when the folder holds none or several.
    std::string referenceFor(const std::string& input, std::string& error) const;

    // `output`: the simulation of `input`, at the working rate.
    Scores score(const std::string& input, const Signal& output) const;

    // Two ears (--ears): each ear's channel against its reference's own
    // channel (a mono reference serves both), an implanted ear advanced by
    // the processing's delay, any other ear (which adds none) as it is. Each
    // cell holds the left ear's score, a space and the right ear's
    // ("0.7312 0.6120"), "-" for an ear that could not be scored (an ear
    // "none" is silent), with a warning naming the ear; all empty when
    // neither ear could be.
    Scores scoreEars(const std::string& input, const Signal& left, const Signal& right, const Ears& ears) const;

    // The number of samples the result is advanced by.
    std::uint32_t delaySamples() const { return delay_; }

private:
    std::optional<std::string> file_;
    std::optional<std::string> dir_;
    std::uint32_t delay_;
};

}  // namespace phonara
