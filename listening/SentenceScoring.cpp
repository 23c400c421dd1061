// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/SentenceScoring.h"

#include <algorithm>

namespace phonara {

bool sentenceRight(const std::vector<bool>& wordsRight) {
    return !wordsRight.empty() && std::all_of(wordsRight.begin(), wordsRight.end(), [](bool r) { return r; });
}

std::string wordMaskText(const std::vector<bool>& wordsRight) {
    std::string text;
    for (const bool r : wordsRight) text += r ? '1' : '0';
    return text;
}

std::optional<std::vector<bool>> parseWordMask(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::vector<bool> mask;
    for (const char c : text) {
        if (c != '0' && c != '1') return std::nullopt;
        mask.push_back(c == '1');
    }
    return mask;
}

}  // namespace phonara
