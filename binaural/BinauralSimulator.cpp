// SPDX-License-Identifier: GPL-3.0-or-later
#include "binaural/BinauralSimulator.h"

#include "binaural/ImplantEarSimulator.h"
#include "binaural/ImplantEarStream.h"
#include "dsp/BlockProcessor.h"
#include "dsp/WorkingRate.h"
#include "hearing/HearingLossSimulator.h"
#include "hearing/NalRPrescription.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace phonara {

namespace {

bool active(const Ear& ear) { return ear.kind != Ear::Kind::None; }

bool levelDependentImplant(const Ear& ear) {
    return ear.kind == Ear::Kind::Implant && (ear.loudnessGrowth || ear.agc || ear.hasAudiogram);
}

const LevelCalibration kOutput(BinauralSimulator::kOutputUnitRmsDbSpl);

// The frames the whole-sound analysis of `length` samples makes (the stream,
// which does not know the length, may select one or two more at the end).
std::uint64_t wholeSoundFrames(const SimParams& params, std::uint32_t rate, std::uint64_t length) {
    const double frames =
        std::floor(params.rate.get() / static_cast<double>(rate) * static_cast<double>(length) - 1.0);
    return frames > 0.0 ? static_cast<std::uint64_t>(frames) : 0;
}

// Reserved once, as the one-ear engine reserves its pattern, so that a long
// sound's pattern does not grow by doubling beyond what it holds.
void reservePattern(StimulationPattern& pattern, std::uint64_t frames, std::uint64_t perFrame) {
    pattern.frameStart.reserve(frames);
    pattern.frameFirst.reserve(frames + 1);
    pattern.channel.reserve(frames * perFrame);
    pattern.value.reserve(frames * perFrame);
}

// Drops the frames after the first `frames`, the whole-sound analysis's.
void keepFirstFrames(StimulationPattern& pattern, std::uint64_t frames) {
    if (pattern.frameCount() <= frames) return;
    const std::uint64_t entries = pattern.frameFirst[frames];
    pattern.frameStart.resize(frames);
    if (frames == 0)
        pattern.frameFirst.clear();
    else
        pattern.frameFirst.resize(frames + 1);
    pattern.channel.resize(entries);
    pattern.value.resize(entries);
}

}  // namespace

BinauralSimulator::BinauralSimulator(const SimParams& params, EarsSetup setup)
    : params_(params), setup_(std::move(setup)) {}

bool BinauralSimulator::levelDependent() const {
    const Ear& l = setup_.ears.left;
    const Ear& r = setup_.ears.right;
    if (active(l) && active(r)) return true;
    for (const Ear* ear : {&l, &r})
        if (ear->kind == Ear::Kind::Acoustic || ear->kind == Ear::Kind::Normal || levelDependentImplant(*ear))
            return true;
    return false;
}

bool BinauralSimulator::oneImplantAsToday() const {
    return setup_.ears.left.kind == Ear::Kind::Implant && setup_.ears.right.kind == Ear::Kind::None &&
           !levelDependent();
}

std::uint64_t BinauralSimulator::estimatedBytes(std::uint64_t length, bool withPatterns) const {
    const std::uint64_t sample = sizeof(double) * length;
    std::uint64_t bytes = 2 * sample;  // the result
    if (!levelDependent()) return bytes + BlockProcessor::estimatedBytes(params_, length);
    for (const auto& [ear, map] : {std::pair{&setup_.ears.left, &setup_.leftMap},
                                   std::pair{&setup_.ears.right, &setup_.rightMap}}) {
        const std::uint64_t channels =
            map->has_value() && !(*map)->fromParameters ? (*map)->contacts : params_.n_inserted_ch.get();
        if (ear->kind == Ear::Kind::Implant) {
            bytes += (channels + 4) * 8 * 4096;  // the stream's blocks and filters, whatever the length
            if (withPatterns) {
                // Per frame its start, its first entry and n_on (channel, value) pairs.
                const std::uint64_t frames = wholeSoundFrames(params_, kWorkingRate, length) + 2;
                bytes += frames * (16 + std::min<std::uint64_t>(params_.n_on.get(), channels) * 10);
            }
        }
        else if (ear->kind == Ear::Kind::Acoustic)
            bytes += 4 * sample;  // aided, padded and overlap-added copies
        else if (ear->kind == Ear::Kind::Normal)
            bytes += sample;
    }
    return bytes + bytes / 4;
}

LevelCalibration BinauralSimulator::inputCalibration(const Signal& left, const Signal& right,
                                                     double presentationDbSpl) {
    const double samples = static_cast<double>(left.length()) + right.length();
    const double meanSquare = samples > 0 ? (left.energy() + right.energy()) / samples : 0.0;
    if (!(meanSquare > 0.0) || !std::isfinite(meanSquare)) return LevelCalibration(presentationDbSpl);
    return LevelCalibration(presentationDbSpl - 10.0 * std::log10(meanSquare));
}

std::int32_t BinauralSimulator::rightSeed(std::int32_t seed) {
    // Seeds run 1 .. 2^31 - 2; the right ear's follows the left's, wrapping.
    constexpr std::int32_t kLast = std::numeric_limits<std::int32_t>::max() - 1;
    return seed >= kLast || seed < 1 ? 1 : seed + 1;
}

Signal BinauralSimulator::processEar(const Ear& ear, const std::optional<ImplantMap>& map, const Signal& sound,
                                     const LevelCalibration& input, std::int32_t seed,
                                     StimulationPattern* pattern) const {
    const double gain = std::pow(10.0, (input.unitRmsDbSpl() - kOutput.unitRmsDbSpl()) / 20.0);
    switch (ear.kind) {
        case Ear::Kind::None: return Signal(sound.length(), sound.rate());
        case Ear::Kind::Normal: {
            Signal out = sound;
            for (std::uint32_t t = 0; t < out.length(); ++t) out[t] *= gain;
            return out;
        }
        case Ear::Kind::Acoustic: {
            const Signal aided = ear.aid == Ear::Aid::NalR ? NalRPrescription(ear.audiogram).process(sound) : sound;
            Signal out = HearingLossSimulator(ear.audiogram, sound.rate()).process(aided, input);
            for (std::uint32_t t = 0; t < out.length(); ++t) out[t] *= gain;
            return out;
        }
        case Ear::Kind::Implant: {
            ImplantEarSimulator::Settings settings;
            settings.map = map;
            if (ear.agc) settings.agc = FrontEndCompressor::Parameters{};
            settings.growth = {ear.inputBaseDbSpl, ear.inputSaturationDbSpl, ear.steepness};
            if (ear.hasAudiogram) settings.residualHearing = ear.audiogram;
            // Block by block: the engine's speed and a memory that does not
            // grow with the sound (see ImplantEarStream for how its level
            // compares with ImplantEarSimulator's).
            ImplantEarStream stream(params_, sound.rate(), std::move(settings), input, kOutput, seed);
            Signal out(sound.length(), sound.rate());
            // The stream's lag is taken back: its first delay() outputs come
            // before the sound, and as many zeros after it bring out its end.
            constexpr std::size_t kBlock = 4096;
            const std::size_t delay = stream.delay(), length = sound.length();
            std::vector<double> zeros(kBlock, 0.0), got(kBlock);
            std::size_t produced = 0;
            auto take = [&](const double* in, std::size_t n, StimulationPattern* frames) {
                stream.process(in, got.data(), n, frames);
                for (std::size_t k = 0; k < n; ++k, ++produced)
                    if (produced >= delay) out[static_cast<std::uint32_t>(produced - delay)] = got[k];
            };
            // The pattern is the sound's: the frames made while the stream's
            // lag is brought out, and those the whole-sound analysis would
            // not make, are left out.
            const std::uint64_t frames = wholeSoundFrames(params_, sound.rate(), length);
            if (pattern) {
                *pattern = StimulationPattern{};
                reservePattern(*pattern, std::min<std::uint64_t>(frames + 2, length),
                               std::min<std::uint64_t>(params_.n_on.get(), stream.channelCount()));
            }
            for (std::size_t at = 0; at < length; at += kBlock)
                take(sound.data() + at, std::min(kBlock, length - at), pattern);
            for (std::size_t rest = delay; rest > 0;) {
                const std::size_t n = std::min(kBlock, rest);
                take(zeros.data(), n, nullptr);
                rest -= n;
            }
            if (pattern) keepFirstFrames(*pattern, frames);
            return out;
        }
    }
    return Signal(sound.length(), sound.rate());
}

BinauralSimulator::Stereo BinauralSimulator::process(const Signal& left, const Signal& right, std::int32_t seed,
                                                     Patterns* patterns) const {
    return *process(left, right, seed, {}, patterns);
}

std::optional<BinauralSimulator::Stereo> BinauralSimulator::process(const Signal& left, const Signal& right,
                                                                    std::int32_t seed,
                                                                    const BlockProcessor::Progress& progress,
                                                                    Patterns* patterns) const {
    if (left.length() != right.length() || left.rate() != right.rate())
        throw std::invalid_argument("BinauralSimulator: both ears' sounds need the same length and rate");
    const Ear& l = setup_.ears.left;
    const Ear& r = setup_.ears.right;
    // A pattern for each implanted ear, none for the others.
    StimulationPattern* leftPattern = nullptr;
    StimulationPattern* rightPattern = nullptr;
    if (patterns) {
        *patterns = Patterns{};
        if (l.kind == Ear::Kind::Implant) leftPattern = &patterns->left.emplace();
        if (r.kind == Ear::Kind::Implant) rightPattern = &patterns->right.emplace();
    }
    if (!levelDependent()) {
        // Today's engine in the one implanted ear (if any), silence in the other.
        auto plain = [&](const Ear& ear, const std::optional<ImplantMap>& map, const Signal& sound,
                         std::int32_t s, StimulationPattern* pattern) -> std::optional<Signal> {
            if (ear.kind != Ear::Kind::Implant) return Signal(sound.length(), sound.rate());
            const std::optional<ChannelLayout> layout = map ? map->layout(params_) : std::nullopt;
            NoiseGenerator noise(s);
            return BlockProcessor(params_, sound.rate(), layout ? &*layout : nullptr)
                .process(sound, noise, progress, pattern);
        };
        // At most one ear is implanted here: its noise starts at `seed`, as today.
        std::optional<Signal> outLeft = plain(l, setup_.leftMap, left, seed, leftPattern);
        if (!outLeft) return std::nullopt;
        std::optional<Signal> outRight = plain(r, setup_.rightMap, right, seed, rightPattern);
        if (!outRight) return std::nullopt;
        return Stereo{std::move(*outLeft), std::move(*outRight)};
    }
    // Each ear is one stage: the run can stop between them.
    auto goOn = [&](double fraction) { return !progress || progress(fraction); };
    if (!goOn(0.0)) return std::nullopt;
    const LevelCalibration input = inputCalibration(left, right, setup_.ears.presentationLevelDbSpl);
    Stereo out;
    out.left = processEar(l, setup_.leftMap, left, input, seed, leftPattern);
    if (!goOn(0.5)) return std::nullopt;
    out.right = processEar(r, setup_.rightMap, right, input, rightSeed(seed), rightPattern);
    if (!goOn(1.0)) return std::nullopt;
    double peak = 0.0;
    for (const Signal* s : {&out.left, &out.right})
        for (std::uint32_t t = 0; t < s->length(); ++t) peak = std::max(peak, std::fabs((*s)[t]));
    if (peak > kPeakLimit) {
        const double down = kPeakLimit / peak;
        for (Signal* s : {&out.left, &out.right})
            for (std::uint32_t t = 0; t < s->length(); ++t) (*s)[t] *= down;
    }
    return out;
}

}  // namespace phonara
