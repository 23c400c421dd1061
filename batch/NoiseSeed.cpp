// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/NoiseSeed.h"

namespace phonara {

std::string noiseModeName(NoiseMode mode) { return mode == NoiseMode::Fresh ? "fresh" : "frozen"; }

std::optional<NoiseMode> noiseModeFromName(const std::string& name) {
    if (name == "frozen") return NoiseMode::Frozen;
    if (name == "fresh") return NoiseMode::Fresh;
    return std::nullopt;
}

std::int32_t freshSeed(std::int32_t baseSeed, const Sha256Digest& content) {
    std::uint8_t message[36];
    for (std::size_t i = 0; i < 32; ++i) message[i] = content[i];
    const auto base = static_cast<std::uint32_t>(baseSeed);
    for (std::size_t i = 0; i < 4; ++i) message[32 + i] = static_cast<std::uint8_t>(base >> (24 - 8 * i));
    const Sha256Digest mixed = sha256Of(message, sizeof message);
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) head = (head << 8) | mixed[i];
    return static_cast<std::int32_t>(1 + head % static_cast<std::uint64_t>(kMaxSeed));
}

}  // namespace phonara
