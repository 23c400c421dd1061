// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the manifest records of the program that made a result, beyond its
// version: the source commit it was built from, and the versions of the
// libraries that decode its inputs. Two builds that may give other results
// thus never pass for the same when resuming.

#include <string>

namespace phonara {

// The 40-digit commit of the source tree, followed by "-dirty." and a digest
// of the changes when the tree was changed; "unknown" for a build made
// outside a git checkout.
std::string buildCommit();

// libsndfile's version, then those of its codecs that say theirs (FLAC,
// Vorbis, Opus, LAME) and the file names of the others (mpg123), joined by
// "; ".
std::string decoderVersions();

}  // namespace phonara
