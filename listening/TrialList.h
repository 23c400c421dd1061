// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The stimuli of one run: a list of digit triplets drawn from a seed. The
// same seed and count give the same list on every machine and build (the
// draw uses std::mt19937_64, whose output the C++ standard fixes, and its own
// rejection sampling rather than std::uniform_int_distribution, whose
// algorithm is left to each library).
//
// Constraints, as digit-triplet lists are usually built: a triplet never holds
// the same digit twice (two equal digits in a row run together into one
// heard digit, and a listener could guess the repeat), and no triplet is the
// same as the one just before it.

#include "listening/DigitTriplet.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace phonara {

// `count` triplets from `seed`; a count above AdaptiveRule::kMaxTrials is cut to it.
std::vector<DigitTriplet> makeTrialList(std::uint64_t seed, std::size_t count);

}  // namespace phonara
