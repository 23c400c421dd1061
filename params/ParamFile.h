// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Parameter files (".par"): one SimParams as thirteen text lines "key = value",
// in the order of the SimParams members, each ended by CR LF.
//
// Numbers are written and read in the "C" locale (a point as the decimal
// separator) whatever the process locale: reals with "%g", the counts and
// envelopeDetection with "%u", the two switches as 0 or 1.

#include "params/SimParams.h"

#include <optional>
#include <string>

namespace phonara {

// The exact text of the parameter file of `params`, CR LF line ends included.
std::string paramFileText(const SimParams& params);

// Writes `params` into the file at `path`, replacing any file of that name
// by the rules of ReplacingFile (a new file beside it, flushed to disk and
// renamed over it; links followed, permissions kept): a failed write leaves
// the old file as it was. Returns true when the whole file was written and
// put in place.
bool writeParamFile(const SimParams& params, const std::string& path);
// The same, with the system's reason for a failure in `reason`.
bool writeParamFile(const SimParams& params, const std::string& path, std::string& reason);

// Reads a parameter file: a default set, then every line applied in file
// order through the parameters' `set` (so the cross-parameter rules act in
// that order). Lines end at LF, CR LF or CR. A line's key is the text before
// its first "=" less trailing blanks; its value, the text up to the next "="
// less trailing blanks, read as by strtod (reals) or a 32-bit strtoul (counts
// and switches, a switch being on when not 0; text that is not a number
// reads as 0). Unknown keys and refused values change nothing; nothing in the
// content is an error. A file in the program's own layout (the thirteen keys
// once each, in the written order) whose lines do not all hold after that
// pass has its values set again in the orders that reach every set the rules
// allow, and the first that makes every line hold is kept: a file the program
// wrote reads back to exactly the set it was written from (its reals to six
// significant digits, as written). Returns nothing only when the file cannot be opened
// (or is no regular file: a folder, a device).
std::optional<SimParams> readParamFile(const std::string& path);
// The same, with the system's reason for a failure in `reason`.
std::optional<SimParams> readParamFile(const std::string& path, std::string& reason);

}  // namespace phonara
