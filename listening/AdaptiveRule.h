// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings of the adaptive speech-in-noise procedure, all SNRs in dB
// (speech level over noise level).
//
// The defaults follow the digit-triplet test of
//   C. Smits, T. S. Kapteyne, T. Houtgast (2004), "Development and validation
//   of an automatic speech-in-noise screening test by telephone",
//   International Journal of Audiology 43(1), 15-28:
// a simple 1-up 1-down rule on the SNR, which converges on the 50 % point of
// the triplet intelligibility function (the speech reception threshold), a
// triplet counting as right only when all three digits are right, 2 dB steps
// and a fixed, short run of triplets (24 here, about three minutes).
// Starting well above threshold with a larger step until the first reversals,
// and taking the threshold as the mean SNR of the last reversals (an even
// number, so that as many peaks as valleys enter the mean), are the
// up-down rules of
//   H. Levitt (1971), "Transformed up-down methods in psychoacoustics",
//   Journal of the Acoustical Society of America 49(2B), 467-477.
// The digit test itself scores by the mean SNR of its later presentations
// (found as efficient by C. Smits, T. Houtgast (2007), "Recognition of digits
// in different types of noise by normal-hearing and hearing-impaired
// listeners", International Journal of Audiology 46(3), 134-144); the mean of
// reversals is kept here because it comes with a spread per run, which the
// results show beside the threshold.

#include <optional>
#include <string>

namespace phonara {

struct AdaptiveRule {
    double startSnrDb = 0.0;        // the first trial's SNR
    double initialStepDb = 4.0;     // the step until `reversalsBeforeFinalStep` reversals
    double finalStepDb = 2.0;       // the step from then on
    int reversalsBeforeFinalStep = 2;
    int trials = 24;                // the fixed length of the run
    int reversalsAveraged = 6;      // how many of the last reversals make the threshold
    double minSnrDb = -30.0;        // the SNR never leaves [minSnrDb, maxSnrDb]
    double maxSnrDb = 30.0;

    bool operator==(const AdaptiveRule&) const = default;

    // The limits every rule must keep (a run of at most kMaxTrials trials,
    // steps between 0.1 and 20 dB, SNRs within +-60 dB, the start inside the
    // limits, an even number of at least 2 reversals averaged).
    static constexpr int kMaxTrials = 500;
    // Nothing when the rule keeps them, else a French message naming the setting.
    std::optional<std::string> problem() const;
};

}  // namespace phonara
