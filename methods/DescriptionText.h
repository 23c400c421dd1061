// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The small pieces both methods descriptions write their texts with: a
// number in the language's own notation and the text of the language.

#include <cstdio>
#include <string>

namespace phonara::description_text {

// A number with `decimals` digits after the point, with a decimal comma in
// French.
inline std::string num(double value, int decimals, bool french) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string text = buffer;
    if (french)
        for (char& c : text)
            if (c == '.') c = ',';
    return text;
}

// Picks the text of the language.
inline const char* tr(bool french, const char* en, const char* fr) { return french ? fr : en; }

}  // namespace phonara::description_text
