// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/Sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

// libmd's header uses the C integer types without including their header.
#include <cstdint>
#include <sys/types.h>
#include <sha2.h>

namespace phonara {

namespace {

constexpr std::size_t kBlockBytes = 1 << 20;

// Closes a file descriptor when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::optional<std::string> sha256OfFile(const std::string& path) {
    // Not blocking on opening: a named pipe would otherwise wait for a writer forever.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    if (file.fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;  // pipes, devices, folders
    SHA2_CTX context;
    SHA256Init(&context);
    std::vector<std::uint8_t> block(kBlockBytes);
    for (;;) {
        const ssize_t n = ::read(file.fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;  // a folder, a read error
        if (n == 0) break;
        SHA256Update(&context, block.data(), static_cast<std::size_t>(n));
    }
    Sha256Digest digest;
    SHA256Final(digest.data(), &context);
    return toHex(digest);
}

Sha256Digest sha256Of(const void* data, std::size_t size) {
    SHA2_CTX context;
    SHA256Init(&context);
    SHA256Update(&context, static_cast<const std::uint8_t*>(data), size);
    Sha256Digest digest;
    SHA256Final(digest.data(), &context);
    return digest;
}

std::string toHex(const Sha256Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(64);
    for (std::uint8_t byte : digest) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

std::optional<Sha256Digest> digestFromHex(const std::string& hex) {
    if (hex.size() != 64) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Sha256Digest digest;
    for (std::size_t i = 0; i < 32; ++i) {
        const int high = nibble(hex[2 * i]);
        const int low = nibble(hex[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        digest[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return digest;
}

}  // namespace phonara
