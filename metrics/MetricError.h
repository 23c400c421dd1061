// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The error every metric and mixing function throws for input that has no
// meaningful score: a silent sound, sounds of different lengths, too little
// speech. The message, in French like every message the user reads, names
// the problem and the numbers behind it.

#include <stdexcept>
#include <string>

namespace phonara {

class MetricError : public std::runtime_error {
public:
    explicit MetricError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace phonara
