// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The recordings of a digit-triplet test: one folder holding one sound file
// per digit, named "0.wav", "1.wav", ... "9.wav" (the digit, then ".wav" in
// lower case), each a single spoken digit. Other files in the folder are
// ignored. Only the names are checked here; reading the sounds is the sound
// library's work.

#include <array>
#include <string>

namespace phonara {

// "7.wav" for 7 (digits 0-9).
std::string digitFileName(int digit);

struct DigitMaterial {
    // The path of each digit's file, indexed by the digit; filled only when ok.
    std::array<std::string, 10> paths;
    bool ok = false;
    // When not ok, a French message naming the folder and what is missing.
    std::string message;
};

// Checks that `folder` is a readable folder holding a regular file (or a link
// to one) for every digit.
DigitMaterial findDigitMaterial(const std::string& folder);

}  // namespace phonara
