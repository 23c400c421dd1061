// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Three spoken digits, the stimulus (and the answer) of one trial of the
// digit-triplet test. Digits are 0 to 9; the text form is the three digits
// written together ("358").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace phonara {

struct DigitTriplet {
    std::array<std::uint8_t, 3> digits{};

    // "358".
    std::string text() const;
    // Exactly three characters 0-9, or nothing.
    static std::optional<DigitTriplet> parse(std::string_view text);

    bool operator==(const DigitTriplet&) const = default;
};

// The standard triplet scoring: a trial is right only when the listener gave
// all three digits, each in its place. `answer` is what the listener typed,
// digits only (fewer than three when the listener gave up early).
bool tripletRight(const DigitTriplet& stimulus, std::string_view answer);
// How many of the three digits the answer gives in their place.
int digitsRight(const DigitTriplet& stimulus, std::string_view answer);

}  // namespace phonara
