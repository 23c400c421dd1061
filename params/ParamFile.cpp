// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/ParamFile.h"

#include "files/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace phonara {

namespace {

// Switches this thread to the "C" locale for as long as it lives, so that
// "%g" and strtod use a point whatever locale the GUI has set.
class CLocaleScope {
public:
    CLocaleScope() {
        static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (cLocale != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(cLocale);
    }
    ~CLocaleScope() {
        if (previous_ != static_cast<locale_t>(nullptr)) ::uselocale(previous_);
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

std::string realText(double value) {
    const CLocaleScope c;
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}


bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string trimEnd(std::string text) {
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    return text;
}

double toReal(const std::string& text) {
    const CLocaleScope c;
    return std::strtod(text.c_str(), nullptr);
}

// strtoul in base 10 with a 32-bit unsigned long: leading blanks skipped, an
// optional sign, a minus negating modulo 2^32, 2^32 - 1 when the digits
// overflow, 0 when there are none. Done by hand because unsigned long has
// 64 bits here.
std::uint32_t toUInt32(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::uint64_t value = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (overflow) return 0xFFFFFFFFu;
    const auto n = static_cast<std::uint32_t>(value);
    return negative ? 0u - n : n;
}

void applyLine(SimParams& p, const std::string& line) {
    const std::size_t equals = line.find('=');
    const std::string key = trimEnd(line.substr(0, equals));
    std::string value;
    if (equals != std::string::npos) {
        const std::size_t next = line.find('=', equals + 1);
        value = trimEnd(line.substr(equals + 1, next == std::string::npos ? std::string::npos : next - equals - 1));
    }
    const auto param = p.paramByKey(key);
    if (!param) return;
    // Reals as by strtod, counts as by a 32-bit strtoul, switches on when not 0.
    if (auto* real = std::get_if<RealParam*>(&*param)) (*real)->set(toReal(value));
    else if (auto* count = std::get_if<UIntParam*>(&*param)) (*count)->set(toUInt32(value));
    else std::get<BoolParam*>(*param)->set(toUInt32(value) != 0);
}

// A line longer than this keeps only its first kMaxLine bytes: no key or
// number needs more, and memory stays bounded whatever the file holds.
constexpr std::size_t kMaxLine = std::size_t{1} << 20;

}  // namespace

std::string paramFileText(const SimParams& p) {
    std::string text;
    auto line = [&text](const char* key, const std::string& value) {
        text += key;
        text += " = ";
        text += value;
        text += "\r\n";
    };
    line("rate", realText(p.rate.get()));
    line("fMin", realText(p.fMin.get()));
    line("fMax", realText(p.fMax.get()));
    line("length_ci", realText(p.length_ci.get()));
    line("n_chan_ci", std::to_string(p.n_chan_ci.get()));
    line("n_inserted_ch", std::to_string(p.n_inserted_ch.get()));
    line("n_on", std::to_string(p.n_on.get()));
    line("interact_decay", realText(p.interact_decay.get()));
    line("envelopeDetection", std::to_string(p.envelopeDetection.get()));
    line("synchronization", realText(p.synchronization.get()));
    line("eas", p.eas.get() ? "1" : "0");
    line("cutoff_freq", realText(p.cutoff_freq.get()));
    line("freq_shift", p.freq_shift.get() ? "1" : "0");
    return text;
}

bool writeParamFile(const SimParams& params, const std::string& path, std::string& reason) {
    const auto failed = [&reason](int error) {
        reason = std::strerror(error != 0 ? error : EIO);
        return false;
    };
    const std::filesystem::path target(path);
    if (path.empty() || !target.has_filename()) return failed(EISDIR);
    const std::string text = paramFileText(params);

    errno = 0;
    ReplacingFile replacing(path);
    if (!replacing.ok()) return failed(errno);
    std::FILE* file = std::fopen(replacing.path().c_str(), "wb");
    if (file == nullptr) return failed(errno);
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int error = ok ? 0 : errno;
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) return failed(error);
    if (!replacing.commit()) return failed(errno);
    return true;
}

bool writeParamFile(const SimParams& params, const std::string& path) {
    std::string reason;
    return writeParamFile(params, path, reason);
}

std::optional<SimParams> readParamFile(const std::string& path) {
    std::string reason;
    return readParamFile(path, reason);
}

std::optional<SimParams> readParamFile(const std::string& path, std::string& reason) {
    // Folders, devices and pipes are no parameter files (and /dev/zero would never end).
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = std::strerror(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return std::nullopt;
    }
    errno = 0;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        reason = std::strerror(errno != 0 ? errno : EACCES);
        return std::nullopt;
    }

    SimParams params;
    std::string line;
    bool first = true;
    bool afterCr = false;  // a LF right after a CR ends no second line
    std::vector<char> buffer(1 << 16);
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        std::size_t i = 0;
        // A UTF-8 byte-order mark is no part of the first key.
        if (first && got >= 3 && buffer[0] == '\xEF' && buffer[1] == '\xBB' && buffer[2] == '\xBF') i = 3;
        first = false;
        for (; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = c == '\r';
            if (c == '\n' || c == '\r') {
                applyLine(params, line);
                line.clear();
            } else if (line.size() < kMaxLine) {
                line += c;
            }
        }
    }
    if (in.bad()) {  // not read to its end
        reason = std::strerror(errno != 0 ? errno : EIO);
        return std::nullopt;
    }
    if (!line.empty()) applyLine(params, line);
    return params;
}

}  // namespace phonara
