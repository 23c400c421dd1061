// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace phonara {

// The life of one sound held by the main window.
enum class SoundState : std::uint32_t {
    Empty = 0,      // nothing loaded or recorded (also after a failed load)
    Loaded = 1,     // read from a file and not changed since
    Recording = 2,  // the sound card is recording into the document
    Recorded = 3,   // recorded, never saved
    Processed = 4,  // derived by a simulation, never saved
    Saved = 5,      // written to the file named by its name
};

}  // namespace phonara
