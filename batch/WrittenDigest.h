// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The SHA-256 of the very bytes a save writes, computed from what is saved
// rather than read back from the disk, where another writer may have put
// something else since.

#include "dsp/Signal.h"

#include <string>

namespace phonara {

// The digest of the WAV file writeWav makes of `signal`: its 44-byte header
// and the 16-bit samples as it converts them.
std::string writtenWavSha256(const Signal& signal);

}  // namespace phonara
