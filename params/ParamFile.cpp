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
#include <string_view>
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

// Sets the parameter `key` names from its value text: reals as by strtod,
// counts as by a 32-bit strtoul, switches on when not 0. Returns whether the
// parameter now holds that value (false for an unknown key).
bool applyValue(SimParams& p, const std::string& key, const std::string& value) {
    const auto param = p.paramByKey(key);
    if (!param) return false;
    if (auto* real = std::get_if<RealParam*>(&*param)) {
        const double x = toReal(value);
        (*real)->set(x);
        return (*real)->get() == x;
    }
    if (auto* count = std::get_if<UIntParam*>(&*param)) {
        const std::uint32_t n = toUInt32(value);
        (*count)->set(n);
        return (*count)->get() == n;
    }
    const bool on = toUInt32(value) != 0;
    std::get<BoolParam*>(*param)->set(on);
    return std::get<BoolParam*>(*param)->get() == on;
}

// Whether the parameter `key` names holds the value its text reads as.
bool holds(SimParams p, const std::string& key, const std::string& value) {
    const auto param = p.paramByKey(key);
    if (!param) return false;
    if (auto* real = std::get_if<RealParam*>(&*param)) return (*real)->get() == toReal(value);
    if (auto* count = std::get_if<UIntParam*>(&*param)) return (*count)->get() == toUInt32(value);
    return std::get<BoolParam*>(*param)->get() == (toUInt32(value) != 0);
}

// The keys in the order the program writes them.
constexpr const char* kKeys[] = {"rate",  "fMin", "fMax", "length_ci", "n_chan_ci", "n_inserted_ch", "n_on",
                                 "interact_decay", "envelopeDetection", "synchronization", "eas", "cutoff_freq",
                                 "freq_shift"};
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
// No value the program writes is longer.
constexpr std::size_t kMaxWrittenValue = 32;

// Follows the lines of a file to tell whether it has the program's own
// layout (the thirteen keys once each, in the written order), keeping their
// value texts for a second settling.
class WrittenLayout {
public:
    void line(const std::string& key, const std::string& value) {
        if (key.empty() && value.empty()) return;
        if (count_ >= kKeyCount || key != kKeys[count_] || value.size() > kMaxWrittenValue) {
            broken_ = true;
            return;
        }
        values_[count_++] = value;
    }
    bool complete() const { return !broken_ && count_ == kKeyCount; }
    const std::string& value(std::size_t i) const { return values_[i]; }

private:
    std::string values_[kKeyCount];
    std::size_t count_ = 0;
    bool broken_ = false;
};

void applyLine(SimParams& p, const std::string& line, WrittenLayout& layout) {
    if (line.empty()) return;  // names nothing
    const std::size_t equals = line.find('=');
    const std::string key = trimEnd(line.substr(0, equals));
    std::string value;
    if (equals != std::string::npos) {
        const std::size_t next = line.find('=', equals + 1);
        value = trimEnd(line.substr(equals + 1, next == std::string::npos ? std::string::npos : next - equals - 1));
    }
    layout.line(key, value);
    applyValue(p, key, value);
}

// In file order, a file the program wrote from a set that keeps every rule
// may still not read back to it: fMax is read while EAS is off (its bound is
// then fMin) and is raised by a later cutoff_freq, and the rules allow fMax
// below fMin or below cutoff_freq when EAS blocked a raise. For a file in the
// program's own layout whose lines did not all hold, the same values are set
// again in each of the few orders that together reach every set the rules
// allow (fMax set while its bound is low, then fMin and cutoff_freq moved
// with EAS on or off so that they do not raise it). The first order after
// which every line holds is taken; when none does, or for any other file,
// the file-order result stays.
void settleWrittenSet(SimParams& p, const WrittenLayout& layout) {
    if (!layout.complete()) return;
    const auto allHold = [&](const SimParams& set) {
        for (std::size_t i = 0; i < kKeyCount; ++i)
            if (!holds(set, kKeys[i], layout.value(i))) return false;
        return true;
    };
    if (allHold(p)) return;
    const auto value = [&](const char* key) {
        for (std::size_t i = 0; i < kKeyCount; ++i)
            if (std::string_view(kKeys[i]) == key) return layout.value(i);
        return std::string();
    };
    SimParams base = p;
    // The counts from the largest down, and the parameters no rule ties.
    for (const char* key : {"rate", "length_ci", "n_chan_ci", "n_inserted_ch", "n_on", "interact_decay",
                            "envelopeDetection", "synchronization", "freq_shift"})
        applyValue(base, key, value(key));
    const double lowest = base.fMin.min();
    const double highest = base.cutoff_freq.max();
    enum class Order { CutoffFirst, BlockedRaises, FMinBlockedByCutoff };
    for (const Order order : {Order::CutoffFirst, Order::BlockedRaises, Order::FMinBlockedByCutoff}) {
        SimParams q = base;
        q.eas.set(false);
        q.fMin.set(lowest);
        if (order == Order::BlockedRaises) q.cutoff_freq.set(highest);
        else applyValue(q, "cutoff_freq", value("cutoff_freq"));
        applyValue(q, "fMax", value("fMax"));
        // With EAS on, a cutoff above fMin keeps fMin from raising fMax.
        if (order != Order::CutoffFirst) q.eas.set(true);
        applyValue(q, "fMin", value("fMin"));
        if (order == Order::BlockedRaises) {
            // With EAS off, an fMin above the cutoff keeps it from raising fMax.
            q.eas.set(false);
            applyValue(q, "cutoff_freq", value("cutoff_freq"));
        }
        applyValue(q, "eas", value("eas"));
        if (allHold(q)) {
            p = q;
            return;
        }
    }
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
    WrittenLayout layout;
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
                applyLine(params, line, layout);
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
    if (!line.empty()) applyLine(params, line, layout);
    settleWrittenSet(params, layout);
    return params;
}

}  // namespace phonara
