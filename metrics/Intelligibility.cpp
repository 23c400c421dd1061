// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics/Intelligibility.h"

#include "metrics/MetricError.h"
#include "metrics/Ncm.h"
#include "metrics/RationalResampler.h"
#include "metrics/Stoi.h"
#include "metrics/ThirdOctaveEnvelopes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace phonara::intelligibility {

namespace {

std::string milliseconds(double s) { return std::to_string(std::llround(s * 1000.0)) + " ms"; }

// `name` is "la référence" or "le son traité", `silent` its "silencieuse" or "silencieux".
void check(const Signal& sound, const std::string& name, const char* silent) {
    if (sound.rate() < kMinimumRate || sound.rate() > kMaximumRate)
        throw MetricError(name + " est échantillonné" + (silent[std::strlen(silent) - 1] == 'e' ? "e" : "") +
                          " à " + std::to_string(sound.rate()) + " Hz, hors de " + std::to_string(kMinimumRate) +
                          " à " + std::to_string(kMaximumRate) + " Hz");
    bool audible = false;
    for (double v : sound.samples()) {
        if (!std::isfinite(v)) throw MetricError(name + " a un échantillon non fini (NaN ou infini)");
        audible = audible || v != 0.0;
    }
    if (!audible) throw MetricError(name + " est " + silent);
}

// Both sounds at `rate`, cut to the same length.
struct Pair {
    std::vector<double> clean;
    std::vector<double> processed;
};

Pair atRate(const Signal& clean, const Signal& processed, std::uint32_t rate) {
    check(clean, "la référence", "silencieuse");
    check(processed, "le son traité", "silencieux");
    const double cleanSeconds = static_cast<double>(clean.length()) / clean.rate();
    const double processedSeconds = static_cast<double>(processed.length()) / processed.rate();
    if (std::abs(cleanSeconds - processedSeconds) > kLengthTolerance)
        throw MetricError("les sons n'ont pas la même durée : référence " + milliseconds(cleanSeconds) +
                          ", son traité " + milliseconds(processedSeconds));
    Pair pair{RationalResampler(clean.rate(), rate).process(clean.data(), clean.length()),
              RationalResampler(processed.rate(), rate).process(processed.data(), processed.length())};
    const std::size_t length = std::min(pair.clean.size(), pair.processed.size());
    pair.clean.resize(length);
    pair.processed.resize(length);
    return pair;
}

ThirdOctaveEnvelopes envelopes(const Signal& clean, const Signal& processed) {
    const Pair pair = atRate(clean, processed, ThirdOctaveEnvelopes::kRate);
    return ThirdOctaveEnvelopes(pair.clean, pair.processed);
}

}  // namespace

double stoi(const Signal& clean, const Signal& processed) {
    return stoi::fromEnvelopes(envelopes(clean, processed));
}

double estoi(const Signal& clean, const Signal& processed) {
    return stoi::extendedFromEnvelopes(envelopes(clean, processed));
}

double ncm(const Signal& clean, const Signal& processed) {
    const Pair pair = atRate(clean, processed, ncm::kRate);
    return ncm::score(pair.clean, pair.processed);
}

IntelligibilityScores all(const Signal& clean, const Signal& processed) {
    const ThirdOctaveEnvelopes e = envelopes(clean, processed);
    return {stoi::fromEnvelopes(e), stoi::extendedFromEnvelopes(e), ncm(clean, processed)};
}

}  // namespace phonara::intelligibility
