// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SHA-256 digests (libmd) as the batch's provenance records them: 64
// lower-case hexadecimal digits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace phonara {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The digest of the whole file at `path`, read in blocks; nothing when the
// file cannot be opened or read, or is not a regular file (a named pipe or a
// device is never waited on).
std::optional<std::string> sha256OfFile(const std::string& path);

// The digest of `size` bytes at `data`.
Sha256Digest sha256Of(const void* data, std::size_t size);

std::string toHex(const Sha256Digest& digest);
// 64 hexadecimal digits (either case) into the digest; nothing for any other text.
std::optional<Sha256Digest> digestFromHex(const std::string& hex);

}  // namespace phonara
