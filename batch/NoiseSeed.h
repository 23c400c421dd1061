// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Which seed the noise of one input starts from.
//
// Frozen noise: every input starts from the base seed, as the desktop
// program's first simulation after start-up does; two inputs get the same
// noise. Fresh noise: every input gets its own seed, made from the base seed
// and the SHA-256 of the input file's content alone, so a result never
// depends on the file's name or folder, the order of the inputs, the number
// of jobs, the shard or the machine.

#include "batch/Sha256.h"

#include <cstdint>
#include <optional>
#include <string>

namespace phonara {

enum class NoiseMode { Frozen, Fresh };

// Seeds the noise generator accepts: 1 .. 2^31 - 2.
inline constexpr std::int32_t kMinSeed = 1;
inline constexpr std::int32_t kMaxSeed = 2147483646;

// "frozen" / "fresh".
std::string noiseModeName(NoiseMode mode);
std::optional<NoiseMode> noiseModeFromName(const std::string& name);

// The fresh seed of an input whose content has the digest `content`:
// d = SHA-256 of the 32 digest bytes followed by the base seed as 4 bytes,
// most significant first; the seed is 1 + (the first 8 bytes of d read as an
// unsigned number, most significant first) modulo 2147483646, so it lies in
// 1 .. 2147483646. `baseSeed` should lie in that range too.
std::int32_t freshSeed(std::int32_t baseSeed, const Sha256Digest& content);

}  // namespace phonara
