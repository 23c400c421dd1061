// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/WrittenDigest.h"

#include "batch/Sha256.h"
#include "dsp/WorkingRate.h"
#include "sound/SoundFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

// libmd's header uses the C integer types without including their header.
#include <sys/types.h>
#include <sha2.h>

namespace phonara {

std::string writtenWavSha256(const Signal& signal) {
    const std::uint32_t dataBytes = 2 * signal.length();
    unsigned char header[44];
    const auto put16 = [&header](std::size_t at, std::uint16_t v) {
        header[at] = static_cast<unsigned char>(v);
        header[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    const auto put32 = [&header](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) header[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    // Mono 16-bit PCM at the working rate, as writeWav always writes.
    std::memcpy(header, "RIFF", 4);
    put32(4, dataBytes + 36);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, kWorkingRate);
    put32(28, 2 * kWorkingRate);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(40, dataBytes);

    SHA2_CTX context;
    SHA256Init(&context);
    SHA256Update(&context, header, sizeof header);
    constexpr std::uint32_t kChunk = 1 << 16;
    std::vector<std::uint8_t> bytes(2 * std::min(kChunk, signal.length()));
    for (std::uint32_t done = 0; done < signal.length();) {
        const std::uint32_t n = std::min(kChunk, signal.length() - done);
        for (std::uint32_t i = 0; i < n; ++i) {
            const auto v = static_cast<std::uint16_t>(pcm16Sample(signal[done + i]));
            bytes[2 * i] = static_cast<std::uint8_t>(v);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
        }
        SHA256Update(&context, bytes.data(), 2 * std::size_t{n});
        done += n;
    }
    Sha256Digest digest;
    SHA256Final(digest.data(), &context);
    return toHex(digest);
}

}  // namespace phonara
