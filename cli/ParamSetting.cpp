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
    if (key == "rate") return setReal(p.rate, key, text, error);
    if (key == "fMin") return setReal(p.fMin, key, text, error);
    if (key == "fMax") return setReal(p.fMax, key, text, error);
    if (key == "length_ci") return setReal(p.length_ci, key, text, error);
    if (key == "n_chan_ci") return setUnsigned(p.n_chan_ci, key, text, error);
    if (key == "n_inserted_ch") return setUnsigned(p.n_inserted_ch, key, text, error);
    if (key == "n_on") return setUnsigned(p.n_on, key, text, error);
    if (key == "interact_decay") return setReal(p.interact_decay, key, text, error);
    if (key == "envelopeDetection") return setUnsigned(p.envelopeDetection, key, text, error);
    if (key == "synchronization") return setReal(p.synchronization, key, text, error);
    if (key == "eas") return setSwitch(p.eas, key, text, error);
    if (key == "cutoff_freq") return setReal(p.cutoff_freq, key, text, error);
    if (key == "freq_shift") return setSwitch(p.freq_shift, key, text, error);
    error = "clé inconnue : " + key;
    return false;
}

}  // namespace phonara
