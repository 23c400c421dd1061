// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/AxisTicks.h"

#include "i18n/Language.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace phonara {

std::string frenchNumber(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 9);
    if (std::fabs(value) < 0.5 * std::pow(10.0, -decimals)) value = 0.0;  // no "-0,0"
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text(buffer);
    const std::size_t point = text.find_first_of(".,");  // whatever the C library's locale
    std::string integer = text.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : "," + text.substr(point + 1);
    const bool negative = !integer.empty() && integer[0] == '-';
    if (negative) integer.erase(0, 1);
    if (integer.size() > 4) {  // "1000" stays, "10 000" is grouped
        std::string grouped;
        for (std::size_t i = 0; i < integer.size(); ++i) {
            if (i > 0 && (integer.size() - i) % 3 == 0) grouped += "\u202f";
            grouped += integer[i];
        }
        integer = grouped;
    }
    return (negative ? "-" : "") + integer + fraction;
}

std::string figureNumber(double value, int decimals) {
    std::string text = frenchNumber(value, decimals);
    if (currentLanguage() == Language::English) std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

std::vector<Tick> linearTicks(double lo, double hi, int wanted) {
    std::vector<Tick> ticks;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) return ticks;
    wanted = std::max(wanted, 2);
    const double raw = (hi - lo) / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The round step nearest to the raw one on a log scale.
    double step = power;
    for (double m : {2.0, 5.0, 10.0})
        if (std::fabs(std::log(m * power / raw)) < std::fabs(std::log(step / raw))) step = m * power;
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    const double first = std::ceil(lo / step - 1e-9);
    for (double i = first;; i += 1.0) {
        const double v = i * step;
        if (v > hi + step * 1e-9) break;
        ticks.push_back({v, figureNumber(v, decimals)});
        if (ticks.size() > 1000) break;
    }
    return ticks;
}

std::vector<Tick> logTicks(double lo, double hi, int most) {
    std::vector<Tick> ticks;
    if (!(lo > 0.0) || !std::isfinite(hi) || !(hi > lo)) return ticks;
    const int p0 = static_cast<int>(std::floor(std::log10(lo)));
    const int p1 = static_cast<int>(std::ceil(std::log10(hi)));
    for (double m : {1.0, 2.0, 5.0}) {
        for (int p = p0; p <= p1; ++p) {
            const double v = m * std::pow(10.0, p);
            if (v >= lo * (1 - 1e-9) && v <= hi * (1 + 1e-9)) ticks.push_back({v, figureNumber(v, std::max(0, -p))});
        }
        if (m == 1.0 && static_cast<int>(ticks.size()) * 3 > most) break;
    }
    std::sort(ticks.begin(), ticks.end(), [](const Tick& a, const Tick& b) { return a.value < b.value; });
    return ticks;
}

std::string signedOctaves(double octaves) {
    const std::string number = figureNumber(octaves, 2);
    return (number[0] == '-' || number == "0,00" || number == "0.00" ? number : "+" + number) + " oct.";
}

}  // namespace phonara
