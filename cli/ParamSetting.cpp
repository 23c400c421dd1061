#include "cli/ParamSetting.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace phonara {

namespace {

std::string formatNumber(double x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", x);
    return buffer;
}

bool parseReal(const std::string& text, double& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

bool parseUnsigned(const std::string& text, std::uint32_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > 0xFFFFFFFFull) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

std::string refused(const std::string& key, const std::string& text, const std::string& lo,
                    const std::string& hi) {
    return key + "=" + text + " : valeur refusée, " + key + " doit être entre " + lo + " et " + hi;
}

bool setReal(RealParam& param, const std::string& key, const std::string& text, std::string& error) {
    double value = 0;
    if (!parseReal(text, value)) {
        error = key + "=" + text + " : « " + text + " » n'est pas un nombre";
        return false;
    }
    if (!param.set(value)) {
        error = refused(key, text, formatNumber(param.min()), formatNumber(param.max()));
        return false;
    }
    return true;
}

bool setUnsigned(UIntParam& param, const std::string& key, const std::string& text, std::string& error) {
    std::uint32_t value = 0;
    if (!parseUnsigned(text, value)) {
        error = key + "=" + text + " : « " + text + " » n'est pas un entier positif";
        return false;
    }
    if (!param.set(value)) {
        error = refused(key, text, std::to_string(param.min()), std::to_string(param.max()));
        return false;
    }
    return true;
}

bool setSwitch(BoolParam& param, const std::string& key, const std::string& text, std::string& error) {
    if (text != "0" && text != "1") {
        error = refused(key, text, "0", "1");
        return false;
    }
    param.set(text == "1");
    return true;
}

}  // namespace

bool applyParamSetting(SimParams& p, const std::string& key, const std::string& text, std::string& error) {
    const auto param = p.paramByKey(key);
    if (!param) {
        error = "clé inconnue : " + key;
        return false;
    }
    if (auto* real = std::get_if<RealParam*>(&*param)) return setReal(**real, key, text, error);
    if (auto* count = std::get_if<UIntParam*>(&*param)) return setUnsigned(**count, key, text, error);
    return setSwitch(*std::get<BoolParam*>(*param), key, text, error);
}

}  // namespace phonara
