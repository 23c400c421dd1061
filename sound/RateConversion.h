// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A finished sound converted to another sampling rate by libsamplerate, the
// converter live listening uses, for callers that want a result at their own
// rate (the Python module's output_rate). Not part of the simulation: the
// engine works at kWorkingRate only.

#include "dsp/Signal.h"

#include <cstdint>
#include <optional>
#include <string>

namespace phonara {

// Lowest and highest rates convertRate accepts, in Hz (libsamplerate converts
// by ratios up to 256 either way).
inline constexpr std::uint32_t kMinConvertedRate = 1000;
inline constexpr std::uint32_t kMaxConvertedRate = 768000;

// `sound` at `rate` Hz by libsamplerate's best sinc converter, time-aligned
// with it (sample k at k / rate seconds) and round(length * rate / sound's
// rate) samples long. The converter works in 32-bit floats, so values keep
// about 7 significant digits. A sound already at `rate` comes back unchanged.
// Nothing, with a French `error`, for a rate out of range or a failure of the
// converter.
std::optional<Signal> convertRate(const Signal& sound, std::uint32_t rate, std::string& error);

}  // namespace phonara
