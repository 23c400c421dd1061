// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/ParamSetting.h"

#include "i18n/Translate.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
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
    return formatText(translate("%s=%s : valeur refusée, %s doit être entre %s et %s"), key.c_str(), text.c_str(), key.c_str(),
                      lo.c_str(), hi.c_str());
}

bool setReal(RealParam& param, const std::string& key, const std::string& text, std::string& error) {
    double value = 0;
    if (!parseReal(text, value)) {
        error = formatText(translate("%s=%s : « %s » n'est pas un nombre"), key.c_str(), text.c_str(), text.c_str());
        return false;
    }
    if (!param.set(value)) {
        error = refused(key, text, formatNumber(param.min()), formatNumber(param.max()));
        return false;
    }
    return true;
}

std::string exactNumber(double x) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, x).ptr;
    return std::string(buffer, end);
}

bool setUnsigned(UIntParam& param, const std::string& key, const std::string& text, std::string& error) {
    std::uint32_t value = 0;
    if (!parseUnsigned(text, value)) {
        error = formatText(translate("%s=%s : « %s » n'est pas un entier positif"), key.c_str(), text.c_str(), text.c_str());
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

bool setNumber(SimParams::ParamRef param, const std::string& key, double value, std::string& error) {
    const std::string text = exactNumber(value);
    if (auto* real = std::get_if<RealParam*>(&param)) {
        if (!std::isfinite(value)) {
            error = formatText(translate("%s=%s : « %s » n'est pas un nombre"), key.c_str(), text.c_str(), text.c_str());
            return false;
        }
        if (!(*real)->set(value)) {
            error = refused(key, text, formatNumber((*real)->min()), formatNumber((*real)->max()));
            return false;
        }
        return true;
    }
    if (auto* count = std::get_if<UIntParam*>(&param)) {
        if (!(value >= 0 && value <= 4294967295.0 && value == std::floor(value))) {
            error = formatText(translate("%s=%s : « %s » n'est pas un entier positif"), key.c_str(), text.c_str(), text.c_str());
            return false;
        }
        if (!(*count)->set(static_cast<std::uint32_t>(value))) {
            error = refused(key, text, std::to_string((*count)->min()), std::to_string((*count)->max()));
            return false;
        }
        return true;
    }
    if (value != 0 && value != 1) {
        error = refused(key, text, "0", "1");
        return false;
    }
    std::get<BoolParam*>(param)->set(value == 1);
    return true;
}

}  // namespace

bool applyParamNumber(SimParams& params, const std::string& key, double value, std::string& error) {
    const auto param = params.paramByKey(key);
    if (!param) {
        error = formatText(translate("clé inconnue : %s"), key.c_str());
        return false;
    }
    return setNumber(*param, key, value, error);
}

double paramNumber(const SimParams& params, const std::string& key) {
    // paramByKey only hands out pointers; nothing is changed through them here.
    const auto param = const_cast<SimParams&>(params).paramByKey(key);
    if (!param) return 0;
    if (auto* real = std::get_if<RealParam*>(&*param)) return (*real)->get();
    if (auto* count = std::get_if<UIntParam*>(&*param)) return (*count)->get();
    return std::get<BoolParam*>(*param)->get() ? 1 : 0;
}

std::string exactParamText(const SimParams& params, const std::string& key) {
    return exactNumber(paramNumber(params, key));
}

std::vector<std::pair<std::string, double>> rebuildingSettings(const SimParams& p) {
    // The counts first, each within the previous one's bound; then fMin,
    // cutoff_freq and fMax under the EAS setting whose bound lets fMax take
    // its value (fMin's without EAS when fMax >= fMin, cutoff_freq's else:
    // a set only reaches fMax < fMin with EAS on); EAS last.
    std::vector<std::pair<std::string, double>> settings;
    for (const char* key : {"n_chan_ci", "n_inserted_ch", "n_on", "rate", "length_ci", "interact_decay",
                            "envelopeDetection", "synchronization", "freq_shift"})
        settings.emplace_back(key, paramNumber(p, key));
    settings.emplace_back("eas", p.fMax.get() >= p.fMin.get() ? 0.0 : 1.0);
    for (const char* key : {"fMin", "cutoff_freq", "fMax", "eas"}) settings.emplace_back(key, paramNumber(p, key));
    return settings;
}

bool applyChannelCount(SimParams& params, std::uint32_t channels, std::string& error) {
    if (channels < params.n_chan_ci.min() || channels > params.n_chan_ci.max()) {
        error = refused("channels", std::to_string(channels), std::to_string(params.n_chan_ci.min()),
                        std::to_string(params.n_chan_ci.max()));
        return false;
    }
    // Each one's bound is the previous one's value, so they are set in this order.
    params.n_chan_ci.set(channels);
    params.n_inserted_ch.set(channels);
    params.n_on.set(channels);
    return true;
}

std::string channelShortfall(const SimParams& p, const std::vector<std::string>& given, const std::string& hint) {
    const auto named = [&](const char* key) { return std::find(given.begin(), given.end(), key) != given.end(); };
    const std::uint32_t chan = p.n_chan_ci.get(), inserted = p.n_inserted_ch.get(), on = p.n_on.get();
    std::uint32_t asked = 0;
    if (named("n_chan_ci") && !named("n_inserted_ch") && inserted < chan) asked = chan;
    if ((named("n_chan_ci") || named("n_inserted_ch")) && !named("n_on") && on < std::max(asked, inserted))
        asked = std::max(asked, inserted);
    if (asked == 0) return {};
    return formatText(translate("%u canaux demandés : %u simulés (n_inserted_ch = %u), %u stimulés par trame "
                                "(n_on = %u) ; %s%u règle les trois ensemble"),
                      unsigned(asked), unsigned(inserted), unsigned(inserted), unsigned(on), unsigned(on), hint.c_str(),
                      unsigned(asked));
}

bool applyParamSetting(SimParams& p, const std::string& key, const std::string& text, std::string& error) {
    const auto param = p.paramByKey(key);
    if (!param) {
        error = formatText(translate("clé inconnue : %s"), key.c_str());
        return false;
    }
    if (auto* real = std::get_if<RealParam*>(&*param)) return setReal(**real, key, text, error);
    if (auto* count = std::get_if<UIntParam*>(&*param)) return setUnsigned(**count, key, text, error);
    return setSwitch(*std::get<BoolParam*>(*param), key, text, error);
}

}  // namespace phonara
