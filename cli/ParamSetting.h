#pragma once
// Applies one KEY=VALUE setting of the command line to a parameter set,
// through the parameter's own setter and its cross-parameter rules.

#include "params/SimParams.h"

#include <string>

namespace phonara {

// Sets `key` (a parameter-file key) from `text`. The text must be a whole
// number of the parameter's kind (0 or 1 for the switches). On failure returns
// false and sets `error` to a French sentence naming the key and, for a
// refused value, the range allowed at that moment.
bool applyParamSetting(SimParams& params, const std::string& key, const std::string& text,
                       std::string& error);

}  // namespace phonara
