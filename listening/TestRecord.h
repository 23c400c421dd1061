// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything one run of the listening test leaves behind, enough to repeat
// it: the material, the rule and the seed (which give the same trial list
// and the same SNR track for the same answers), the simulation's parameter,
// map and ears files as text (empty for an unprocessed baseline), and every
// trial as presented and answered.

#include "listening/AdaptiveRule.h"
#include "listening/AdaptiveTrack.h"
#include "listening/DigitTriplet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace phonara {

enum class TestMaterial { Digits, Sentences };

struct TrialRecord {
    DigitTriplet stimulus;     // digit trials only
    int sentence = 0;          // sentence trials only: the line (and file) number, from 1
    double snrDb = 0.0;
    // Digits: the digits the listener gave, at most three. Sentences: the
    // words marked right, as SentenceScoring's mask ("1101").
    std::string answer;
    bool right = false;
    double timeSeconds = 0.0;  // from the start of the run to the answer
    // The words (digits) the listener had to give, and how many were right
    // (digits: in their place).
    int wordsShown = 0;
    int wordsRight = 0;

    bool operator==(const TrialRecord&) const = default;
};

struct TestRecord {
    TestMaterial material = TestMaterial::Digits;
    std::uint64_t seed = 0;
    AdaptiveRule rule;
    std::string listener;        // free text, any characters
    std::string condition;       // free text ("8 canaux", "sans simulation")
    std::string parametersText;  // the parameter file's text
    std::string mapText;         // the map file's text
    std::string earsText;        // the ears file's text (empty: one mono simulation)
    std::vector<TrialRecord> trials;  // at most rule.trials

    bool operator==(const TestRecord&) const = default;
};

// The track the record's answers make under its rule (the rule's default
// when the record's is outside its limits): for a record of a real run, the
// same SNRs, reversals and threshold as during the run.
AdaptiveTrack replayTrack(const TestRecord& record);

}  // namespace phonara
