#include "params/ParamFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <locale.h>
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

// A file name in `folder` that did not exist, opened for writing; nullptr
// when none can be made.
std::FILE* createUnique(const std::filesystem::path& target, std::filesystem::path& made) {
    std::random_device random;
    std::mt19937_64 names(random());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(names()));
        made = target;
        made += suffix;
        // "x": fails instead of reusing a file that is already there.
        if (std::FILE* file = std::fopen(made.c_str(), "wbx")) return file;
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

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

bool writeParamFile(const SimParams& params, const std::string& path) {
    const std::filesystem::path target(path);
    if (path.empty() || !target.has_filename()) return false;
    const std::string text = paramFileText(params);

    std::filesystem::path temporary;
    std::FILE* file = createUnique(target, temporary);
    if (file == nullptr) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = std::fflush(file) == 0 && ok;
    // On the disk before it replaces the old file, so a crash cannot leave an empty one.
    ok = ::fsync(::fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    std::error_code error;
    if (ok) std::filesystem::rename(temporary, target, error);
    if (!ok || error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

std::optional<SimParams> readParamFile(const std::string& path) {
    // Folders, devices and pipes are no parameter files (and /dev/zero would never end).
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) return std::nullopt;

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
    if (in.bad()) return std::nullopt;  // not read to its end
    if (!line.empty()) applyLine(params, line);
    return params;
}

}  // namespace phonara
