// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Applies one KEY=VALUE setting of the command line to a parameter set,
// through the parameter's own setter and its cross-parameter rules.

#include "params/SimParams.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace phonara {

// Sets `key` (a parameter-file key) from `text`. The text must be a whole
// number of the parameter's kind (0 or 1 for the switches). On failure returns
// false and sets `error` to a French sentence naming the key and, for a
// refused value, the range allowed at that moment.
bool applyParamSetting(SimParams& params, const std::string& key, const std::string& text,
                       std::string& error);

// The same for a number given as such (the Python module's attributes): a
// real parameter takes any finite value, a count a whole number, a switch 0
// or 1; the errors are those of applyParamSetting, the value shown as by
// exactParamText.
bool applyParamNumber(SimParams& params, const std::string& key, double value, std::string& error);

// Sets the channel count, the inserted channels and the n-of-m maxima all to
// `channels` (1 to 50), so that that many channels are simulated: raising
// n_chan_ci alone leaves the other two where they were. False with a French
// `error` for a count out of range; the set is then unchanged.
bool applyChannelCount(SimParams& params, std::uint32_t channels, std::string& error);

// A French warning when settings leave fewer channels simulated than they ask
// for, else "": `given` names the keys the user set (n_chan_ci given without
// n_inserted_ch, which then stayed lower; n_chan_ci or n_inserted_ch given
// without n_on, which then stayed lower). `hint` starts the setting that sets
// all three at once, as the caller's user writes it ("--channels ", to which
// the count is appended).
std::string channelShortfall(const SimParams& params, const std::vector<std::string>& given,
                             const std::string& hint);

// The parameter-file keys, in the file's order.
inline constexpr std::array<const char*, 13> kParamKeys = {
    "rate",          "fMin", "fMax",      "length_ci",       "n_chan_ci",   "n_inserted_ch", "n_on",
    "interact_decay", "envelopeDetection", "synchronization", "eas",         "cutoff_freq",   "freq_shift"};

// The value of `key` (one of kParamKeys) without loss, whatever the locale:
// a real as the shortest text that reads back as the same double ("1800",
// "0.1"), a count in decimal, a switch as 0 or 1. The parameter file keeps
// only six digits; provenance records keep these.
std::string exactParamText(const SimParams& params, const std::string& key);
double paramNumber(const SimParams& params, const std::string& key);

// Settings that, applied in this order with applyParamNumber to a default
// set, give back `params` exactly, including a set whose fMax lies below the
// bound that switching EAS gave it. Used to send a set to another process.
std::vector<std::pair<std::string, double>> rebuildingSettings(const SimParams& params);

}  // namespace phonara
