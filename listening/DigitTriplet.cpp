// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/DigitTriplet.h"

namespace phonara {

std::string DigitTriplet::text() const {
    std::string out;
    for (const std::uint8_t d : digits) out.push_back(static_cast<char>('0' + d));
    return out;
}

std::optional<DigitTriplet> DigitTriplet::parse(std::string_view text) {
    if (text.size() != 3) return std::nullopt;
    DigitTriplet triplet;
    for (std::size_t i = 0; i < 3; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        triplet.digits[i] = static_cast<std::uint8_t>(text[i] - '0');
    }
    return triplet;
}

bool tripletRight(const DigitTriplet& stimulus, std::string_view answer) {
    return answer == stimulus.text();
}

int digitsRight(const DigitTriplet& stimulus, std::string_view answer) {
    int right = 0;
    for (std::size_t i = 0; i < 3 && i < answer.size(); ++i)
        if (answer[i] == static_cast<char>('0' + stimulus.digits[i])) ++right;
    return right;
}

}  // namespace phonara
