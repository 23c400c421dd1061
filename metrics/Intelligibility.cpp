// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics/Intelligibility.h"

#include "i18n/Translate.h"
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

long long milliseconds(double s) { return std::llround(s * 1000.0); }

// The reference or the processed sound: each refusal is a whole sentence
// about one of them.
void check(const Signal& sound, bool reference) {
    if (sound.rate() < kMinimumRate || sound.rate() > kMaximumRate)
        throw MetricError(formatText(reference ? translate("la référence est échantillonnée à %lu Hz, hors de %lu à %lu Hz")
                                               : translate("le son traité est échantillonné à %lu Hz, hors de %lu à %lu Hz"),
                                     static_cast<unsigned long>(sound.rate()), static_cast<unsigned long>(kMinimumRate),
                                     static_cast<unsigned long>(kMaximumRate)));
    // Counted rather than stopped at the first: a loop without exits runs as vectors.
    std::size_t notFinite = 0;
    std::size_t nonZero = 0;
    for (double v : sound.samples()) {
        notFinite += !std::isfinite(v);
        nonZero += v != 0.0;
    }
    if (notFinite != 0)
        throw MetricError(reference ? translate("la référence a un échantillon non fini (NaN ou infini)")
                                    : translate("le son traité a un échantillon non fini (NaN ou infini)"));
    if (nonZero == 0)
        throw MetricError(reference ? translate("la référence est silencieuse") : translate("le son traité est silencieux"));
}

// The refusals every metric shares, checked once per pair of sounds.
void checkPair(const Signal& clean, const Signal& processed) {
    check(clean, true);
    check(processed, false);
    const double cleanSeconds = static_cast<double>(clean.length()) / clean.rate();
    const double processedSeconds = static_cast<double>(processed.length()) / processed.rate();
    if (std::abs(cleanSeconds - processedSeconds) > kLengthTolerance)
        throw MetricError(formatText(translate("les sons n'ont pas la même durée : référence %lld ms, son traité %lld ms"),
                                     milliseconds(cleanSeconds), milliseconds(processedSeconds)));
}

// Both sounds (checked) at `rate`, cut to the same length.
struct Pair {
    std::vector<double> clean;
    std::vector<double> processed;
};

Pair atRate(const Signal& clean, const Signal& processed, std::uint32_t rate) {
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

double checkedNcm(const Signal& clean, const Signal& processed) {
    const Pair pair = atRate(clean, processed, ncm::kRate);
    return ncm::score(pair.clean, pair.processed);
}

}  // namespace

double stoi(const Signal& clean, const Signal& processed) {
    checkPair(clean, processed);
    return stoi::fromEnvelopes(envelopes(clean, processed));
}

double estoi(const Signal& clean, const Signal& processed) {
    checkPair(clean, processed);
    return stoi::extendedFromEnvelopes(envelopes(clean, processed));
}

double ncm(const Signal& clean, const Signal& processed) {
    checkPair(clean, processed);
    return checkedNcm(clean, processed);
}

IntelligibilityScores all(const Signal& clean, const Signal& processed) {
    checkPair(clean, processed);
    const ThirdOctaveEnvelopes e = envelopes(clean, processed);
    return {stoi::fromEnvelopes(e), stoi::extendedFromEnvelopes(e), checkedNcm(clean, processed)};
}

}  // namespace phonara::intelligibility
