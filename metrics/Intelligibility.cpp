#include "metrics/Intelligibility.h"

#include "metrics/MetricError.h"
#include "metrics/Ncm.h"
#include "metrics/RationalResampler.h"
#include "metrics/Stoi.h"
#include "metrics/ThirdOctaveEnvelopes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace phonara::intelligibility {

namespace {

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", s);
    return text;
}

void check(const Signal& sound, const char* name) {
    if (sound.rate() < kMinimumRate || sound.rate() > kMaximumRate)
        throw MetricError(std::string("the ") + name + " sound's rate " + std::to_string(sound.rate()) +
                          " Hz is outside " + std::to_string(kMinimumRate) + " to " +
                          std::to_string(kMaximumRate) + " Hz");
    bool audible = false;
    for (double v : sound.samples()) {
        if (!std::isfinite(v)) throw MetricError(std::string("the ") + name + " sound has a non-finite sample");
        audible = audible || v != 0.0;
    }
    if (!audible) throw MetricError(std::string("the ") + name + " sound is silent");
}

// Both sounds at `rate`, cut to the same length.
struct Pair {
    std::vector<double> clean;
    std::vector<double> processed;
};

Pair atRate(const Signal& clean, const Signal& processed, std::uint32_t rate) {
    check(clean, "clean");
    check(processed, "processed");
    const double cleanSeconds = static_cast<double>(clean.length()) / clean.rate();
    const double processedSeconds = static_cast<double>(processed.length()) / processed.rate();
    if (std::abs(cleanSeconds - processedSeconds) > kLengthTolerance)
        throw MetricError("the sounds have different lengths: clean " + seconds(cleanSeconds) + ", processed " +
                          seconds(processedSeconds));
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
