// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// phonara-sim --live and --list-devices: live listening without a window.

#include "binaural/EarsSetup.h"
#include "params/SimParams.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

namespace phonara {

class LiveRunner {
public:
    // Prints the audio devices to `out`; returns the exit code.
    static int listDevices(std::FILE* out, std::FILE* err);

    // Listens until `duration` seconds of sound have been processed, or until
    // `stop` becomes true (the SIGINT handler sets it). Levels, latency and
    // dropouts are shown on one line of `err`, rewritten in place on a
    // terminal, unless `quiet`. Returns the exit code: 0, or 1 when listening
    // could not start (said on `err`). With `ears`, both ears play in stereo
    // (see LiveListening).
    static int listen(const SimParams& params, const std::optional<std::string>& device,
                      std::optional<double> duration, bool quiet, bool terminal, const std::atomic<bool>& stop,
                      std::FILE* err, const std::optional<EarsSetup>& ears = std::nullopt);
};

}  // namespace phonara
