// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <cstdint>

namespace phonara {

// The one sampling rate the engine works at, in Hz. Every sound is converted
// to it when loaded or recorded.
inline constexpr std::uint32_t kWorkingRate = 20000;

}  // namespace phonara
