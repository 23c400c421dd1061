// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// phonara-sim --describe: prints the methods description of the settings a
// run with the same options would use.

#include "cli/CliOptions.h"
#include "params/SimParams.h"

#include <cstdio>
#include <string>

namespace phonara {

// Writes the description (options.describe: "" for French then English,
// "fr" or "en") of `params`, with options.mapFile's layout when given, or
// of the two ears of options.earsFile, to `out`. False with `error` set (a
// French sentence) when the map or the ears file cannot be read.
bool describeProcessing(const SimParams& params, const CliOptions& options, std::FILE* out, std::string& error);

}  // namespace phonara
