// SPDX-License-Identifier: GPL-3.0-or-later
#include "binaural/BinauralSimulator.h"
#include "binaural/EarsSetup.h"
#include "binaural/ImplantEarSimulator.h"
#include "dsp/BlockProcessor.h"
#include "dsp/CisProcessor.h"
#include "dsp/WorkingRate.h"
#include "hearing/HearingLossSimulator.h"
#include "implant/MapFile.h"

#include "Babble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <tuple>

namespace phonara {
namespace {

constexpr std::uint32_t kRate = kWorkingRate;

Signal tone(double frequencyHz, double amplitude, double seconds) {
    Signal s(static_cast<std::uint32_t>(seconds * kRate), kRate);
    for (std::uint32_t i = 0; i < s.length(); ++i)
        s[i] = amplitude * std::sin(2.0 * std::numbers::pi * frequencyHz * i / kRate);
    return s;
}

using test::babble;

double rms(const Signal& s) { return s.length() ? std::sqrt(s.meanPower()) : 0.0; }

Ears earsOf(Ear left, Ear right, double level = 65.0) {
    Ears ears;
    ears.presentationLevelDbSpl = level;
    ears.left = std::move(left);
    ears.right = std::move(right);
    return ears;
}

Ear implantWithLevels() {
    Ear ear = Ear::of(Ear::Kind::Implant);
    ear.loudnessGrowth = true;
    return ear;
}

Ear acousticEar(const Audiogram& audiogram, Ear::Aid aid = Ear::Aid::None) {
    Ear ear = Ear::of(Ear::Kind::Acoustic);
    ear.audiogram = audiogram;
    ear.hasAudiogram = true;
    ear.aid = aid;
    return ear;
}

TEST(BinauralSimulator, WithNothingLevelDependentTheImplantIsTodaysEngine) {
    const Signal sound = babble(0.6);
    const std::pair<const char*, std::function<void(SimParams&)>> sets[] = {
        {"defaults", [](SimParams&) {}},
        {"freq_shift", [](SimParams& p) { p.freq_shift.set(true); }},
        {"eas", [](SimParams& p) { p.eas.set(true); p.cutoff_freq.set(700); }},
        {"noise carriers", [](SimParams& p) { p.synchronization.set(0.3); }},
        {"rectifier, few channels", [](SimParams& p) { p.envelopeDetection.set(1u); p.n_on.set(3u); }},
    };
    for (const auto& [name, change] : sets) {
        SimParams params;
        change(params);
        for (const EarsPreset preset : {EarsPreset::Unilateral}) {
            const BinauralSimulator simulator(params, EarsSetup::of(Ears::preset(preset)));
            EXPECT_FALSE(simulator.levelDependent());
            const auto stereo = simulator.process(sound, 17);
            NoiseGenerator noise(17);
            const Signal today = CisProcessor(params, kRate).process(sound, noise);
            ASSERT_EQ(stereo.left.length(), today.length()) << name;
            for (std::uint32_t t = 0; t < today.length(); ++t)
                ASSERT_EQ(stereo.left[t], today[t]) << name << " at " << t;
            EXPECT_EQ(stereo.right.energy(), 0.0) << name;
        }
        // The same implant on the right alone gives the same doubles there.
        const BinauralSimulator mirrored(params, EarsSetup::of(earsOf(Ear::of(Ear::Kind::None),
                                                                      Ear::of(Ear::Kind::Implant))));
        NoiseGenerator noise(17);
        const Signal today = CisProcessor(params, kRate).process(sound, noise);
        const auto stereo = mirrored.process(sound, 17);
        for (std::uint32_t t = 0; t < today.length(); ++t) ASSERT_EQ(stereo.right[t], today[t]) << name;
    }
}

TEST(BinauralSimulator, ThePresentationLevelSetsTheResultsLevel) {
    const Signal sound = babble(0.8);
    const SimParams params;
    auto at = [&](double level) {
        return BinauralSimulator(params, EarsSetup::of(earsOf(implantWithLevels(), Ear::of(Ear::Kind::None), level)))
            .process(sound, 5);
    };
    const auto soft = at(40.0), loud = at(80.0);
    const double difference = 20.0 * std::log10(rms(loud.left) / rms(soft.left));
    // A 40 dB input step inside and above the 25-65 dB SPL range: louder, but
    // compressed by the range's saturation.
    EXPECT_GT(difference, 10.0);
    EXPECT_LT(difference, 40.0);
    // The peak stays whatever the sound's digital peak was: scaling the input
    // changes nothing once its level is set.
    Signal quieter = sound;
    for (std::uint32_t t = 0; t < quieter.length(); ++t) quieter[t] *= 0.1;
    const auto same = BinauralSimulator(params, EarsSetup::of(earsOf(implantWithLevels(), Ear::of(Ear::Kind::None), 80.0)))
                          .process(quieter, 5);
    EXPECT_NEAR(rms(same.left), rms(loud.left), 1e-9 * rms(loud.left));

    // Below the input dynamic range the implant does not stimulate.
    EXPECT_EQ(at(15.0).left.energy(), 0.0);
    // Far above it every selected channel stays at its comfort level: as loud
    // as at the range's top, and not silent (a clipped, flat envelope has no
    // peaks to place the pulses at).
    const double top = rms(at(85.0).left), far = rms(at(100.0).left);
    EXPECT_NEAR(20.0 * std::log10(far / top), 0.0, 1.0);
}

TEST(BinauralSimulator, ChannelsFollowTheLoudnessGrowthAndTheMapsLevels) {
    const SimParams params;
    ImplantMap map = ImplantMap::fromParams(params);
    map.fromParameters = false;
    map.thresholdLevelsDb.assign(map.contacts, -40.0);
    map.comfortLevelsDb.assign(map.contacts, 0.0);
    map.thresholdLevelsDb[2] = -34.0;  // contact 3: 6 dB louder over its whole range
    map.comfortLevelsDb[2] = 6.0;
    ASSERT_EQ(map.problem(), "");
    ImplantEarSimulator::Settings settings;
    settings.map = map;
    const ImplantEarSimulator ear(params, kRate, settings);
    const LevelCalibration input(90.0), output(100.0);
    const LoudnessGrowth growth;
    // Envelope amplitudes heard at 20, 25, 35, 45, 55, 65 and 80 dB SPL.
    for (const double level : {20.0, 25.0, 35.0, 45.0, 55.0, 65.0, 80.0}) {
        const double envelope = input.rmsAt(level) * std::numbers::sqrt2;
        const double a = ear.channelAmplitude(envelope, 0, input, output);
        if (level <= 25.0) {
            EXPECT_EQ(a, 0.0) << level;
            continue;
        }
        // Nogueira et al. (2005): p = log(1 + rho (v - s)/(m - s)) / log(1 + rho), current T + p (C - T).
        const double v = std::pow(10.0, (std::min(level, 65.0) - 65.0) / 20.0), s = std::pow(10.0, -2.0);
        const double p = std::log(1.0 + 416.2 * (v - s) / (1.0 - s)) / std::log(1.0 + 416.2);
        const double current = -40.0 + p * 40.0;
        // Above the range: comfort, and the millionth that keeps the envelope's peaks.
        const double rise =
            level > 65.0 ? 20.0 * std::log10(1.0 + ImplantEarSimulator::kAboveComfortRise *
                                                       (1.0 - std::pow(10.0, (65.0 - level) / 20.0)))
                         : 0.0;
        EXPECT_NEAR(output.dbSpl(a / std::numbers::sqrt2), ImplantEarSimulator::kComfortDbSpl + current + rise, 1e-9)
            << level;
        EXPECT_NEAR(ear.channelAmplitude(envelope, 2, input, output) / a, std::pow(10.0, 6.0 / 20.0), 1e-9)
            << "6 dB louder at " << level;
    }
    EXPECT_NEAR(growth.proportion(45.0), std::log(1.0 + 416.2 * (0.1 - 0.01) / 0.99) / std::log(417.2), 1e-12);

    // A whole map 6 dB louder gives the same sound 6 dB louder.
    ImplantMap louder = map;
    for (int c = 0; c < louder.contacts; ++c) {
        louder.thresholdLevelsDb[c] = map.thresholdLevelsDb[c] + 6.0;
        louder.comfortLevelsDb[c] = map.comfortLevelsDb[c] + 6.0;
    }
    const Signal sound = babble(0.4);
    const LevelCalibration calibration = LevelCalibration::presenting(sound, 65.0);
    settings.map = louder;
    NoiseGenerator a(3), b(3);
    const Signal base = ear.process(sound, calibration, output, a);
    const Signal raised = ImplantEarSimulator(params, kRate, settings).process(sound, calibration, output, b);
    EXPECT_NEAR(rms(raised) / rms(base), std::pow(10.0, 6.0 / 20.0), 1e-9);
}

TEST(BinauralSimulator, FrontEndCompressionTamesALoudSound) {
    const Signal sound = babble(0.6);
    const SimParams params;
    Ear withAgc = implantWithLevels();
    withAgc.agc = true;
    withAgc.inputSaturationDbSpl = 90.0;  // room above the compression threshold
    Ear without = withAgc;
    without.agc = false;
    auto run = [&](const Ear& ear, double level) {
        return rms(BinauralSimulator(params, EarsSetup::of(earsOf(ear, Ear::of(Ear::Kind::None), level)))
                       .process(sound, 9)
                       .left);
    };
    // At 85 dB SPL the compressor (threshold 65 dB SPL) pulls the level down; at 45 it does nothing.
    EXPECT_LT(run(withAgc, 85.0), run(without, 85.0) * std::pow(10.0, -3.0 / 20.0));
    EXPECT_NEAR(run(withAgc, 45.0), run(without, 45.0), 0.05 * run(without, 45.0));
}

TEST(BinauralSimulator, TheAcousticEarHearsThroughItsLoss) {
    const SimParams params;
    const Audiogram flat({0, 0, 0, 0, 0, 0, 0});
    const Audiogram sloping({20, 20, 30, 50, 70, 80, 90});
    const Signal sound = babble(0.5);
    // A flat 0 dB HL ear gives back the sound at its level, up to the simulation's filtering.
    const auto normal = BinauralSimulator(params, EarsSetup::of(earsOf(Ear::of(Ear::Kind::Normal),
                                                                       acousticEar(flat))))
                            .process(sound, 1);
    double error = 0.0;
    for (std::uint32_t t = 0; t < sound.length(); ++t)
        error += (normal.right[t] - normal.left[t]) * (normal.right[t] - normal.left[t]);
    EXPECT_LT(std::sqrt(error / sound.length()), 1e-6 * rms(normal.left));

    // A 4 kHz tone at 70 dB SPL lies under an 80 dB HL threshold: inaudible;
    // a 500 Hz tone at 80 dB SPL is 40+ dB above a 30 dB HL one and recruited:
    // 10 dB more in gives more than 10 dB more out.
    auto level = [&](double frequency, double presentation) {
        const Signal t = tone(frequency, 0.5, 0.5);
        const auto out = BinauralSimulator(params, EarsSetup::of(earsOf(Ear::of(Ear::Kind::None),
                                                                        acousticEar(sloping), presentation)))
                             .process(t, 1);
        return LevelCalibration(BinauralSimulator::kOutputUnitRmsDbSpl).dbSpl(rms(out.right));
    };
    EXPECT_LT(level(4000.0, 70.0), 10.0);
    EXPECT_GT(level(500.0, 80.0) - level(500.0, 70.0), 11.0);

    // The aid restores part of the loss.
    auto aided = [&](Ear::Aid aid) {
        return rms(BinauralSimulator(params, EarsSetup::of(earsOf(Ear::of(Ear::Kind::None), acousticEar(sloping, aid))))
                       .process(sound, 1)
                       .right);
    };
    EXPECT_GT(aided(Ear::Aid::NalR), 1.5 * aided(Ear::Aid::None));
}

TEST(BinauralSimulator, EachEarOfAStereoResultIsItsOwnSingleEarResult) {
    const SimParams params;
    const Signal left = babble(0.5, 11);
    Signal right = babble(0.5, 12);
    for (std::uint32_t t = 0; t < right.length(); ++t) right[t] *= 0.3;  // a quieter right channel
    Ear aidedEar = acousticEar(Audiogram({40, 50, 65, 80, 95, 105, 110}), Ear::Aid::NalR);
    const std::pair<Ear, Ear> pairs[] = {
        {implantWithLevels(), aidedEar},
        {implantWithLevels(), implantWithLevels()},
        {implantWithLevels(), Ear::of(Ear::Kind::Normal)},
    };
    for (const auto& [l, r] : pairs) {
        const auto both = BinauralSimulator(params, EarsSetup::of(earsOf(l, r))).process(left, right, 21);
        const auto leftOnly = BinauralSimulator(params, EarsSetup::of(earsOf(l, Ear::of(Ear::Kind::None))))
                                  .process(left, right, 21);
        const auto rightOnly = BinauralSimulator(params, EarsSetup::of(earsOf(Ear::of(Ear::Kind::None), r)))
                                   .process(left, right, 21);
        ASSERT_GT(both.right.energy(), 0.0);
        for (std::uint32_t t = 0; t < left.length(); ++t) {
            ASSERT_EQ(both.left[t], leftOnly.left[t]) << t;
            ASSERT_EQ(both.right[t], rightOnly.right[t]) << t;
        }
    }
    // The quieter channel stays quieter: no ear is scaled on its own.
    const auto normal = BinauralSimulator(params, EarsSetup::of(earsOf(Ear::of(Ear::Kind::Normal),
                                                                       Ear::of(Ear::Kind::Normal))))
                            .process(left, right, 1);
    EXPECT_NEAR(rms(normal.right) / rms(normal.left), rms(right) / rms(left), 1e-12);
}

// With progress: the same result, fractions that never go back, and a run
// that stops where it is asked to, for the engine's path and the level path.
TEST(BinauralSimulator, ProgressGivesTheSameResultAndCanStopTheRun) {
    const SimParams params;
    const Signal sound = babble(0.3, 5);
    for (const Ears& ears : {Ears::preset(EarsPreset::Unilateral), Ears::preset(EarsPreset::Bilateral)}) {
        const BinauralSimulator simulator(params, EarsSetup::of(ears));
        const BinauralSimulator::Stereo plain = simulator.process(sound, sound, 7);
        std::vector<double> seen;
        const auto reported = simulator.process(sound, sound, 7, [&](double f) {
            seen.push_back(f);
            return true;
        });
        ASSERT_TRUE(reported);
        EXPECT_EQ(reported->left.samples(), plain.left.samples());
        EXPECT_EQ(reported->right.samples(), plain.right.samples());
        ASSERT_FALSE(seen.empty());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_LE(seen.back(), 1.0);

        int calls = 0;
        EXPECT_FALSE(simulator.process(sound, sound, 7, [&](double) { return ++calls < 2; }));
        EXPECT_EQ(calls, 2);
    }
}

// Two implant maps that place the same channels at different depths.
std::pair<ImplantMap, ImplantMap> deepAndShallowMaps(const SimParams& params) {
    ImplantMap deep = ImplantMap::fromParams(params), shallow = deep;
    deep.fromParameters = shallow.fromParameters = false;
    deep.placeMap = shallow.placeMap = ImplantMap::PlaceMap::Greenwood;
    deep.insertion = shallow.insertion = ImplantMap::Insertion::Depth;
    deep.spacingMm = shallow.spacingMm = 1.5;
    deep.insertionValue = 26.0;
    shallow.insertionValue = 18.0;
    return {deep, shallow};
}

// What the one-ear engine keeps for its figure: the pattern of its run.
StimulationPattern oneEarPattern(const SimParams& params, const std::optional<ImplantMap>& map, const Signal& sound) {
    const std::optional<ChannelLayout> layout = map ? map->layout(params) : std::nullopt;
    NoiseGenerator noise(1);
    StimulationPattern pattern;
    BlockProcessor(params, kRate, layout ? &*layout : nullptr).process(sound, noise, {}, &pattern);
    return pattern;
}

void expectSamePattern(const StimulationPattern& got, const StimulationPattern& want, const std::string& what) {
    EXPECT_EQ(got.channelCount, want.channelCount) << what;
    EXPECT_EQ(got.workingRate, want.workingRate) << what;
    EXPECT_EQ(got.frameStart, want.frameStart) << what;
    EXPECT_EQ(got.frameFirst, want.frameFirst) << what;
    EXPECT_EQ(got.channel, want.channel) << what;
    EXPECT_EQ(got.value, want.value) << what;
}

// Each implanted ear keeps the pattern the one-ear engine would keep for its
// own channel and map, on the engine's path, at real levels and with the
// residual hearing's lag; the sounds do not change by a bit for asking.
TEST(BinauralSimulator, EachImplantedEarKeepsTheOneEarEnginesPattern) {
    const Signal left = babble(0.4, 31);
    Signal right = babble(0.4, 32);
    for (std::uint32_t t = 0; t < right.length(); ++t) right[t] *= 0.5;
    SimParams easParams;
    easParams.eas.set(true);
    easParams.cutoff_freq.set(500);
    Ear residual = implantWithLevels();
    residual.audiogram = Audiogram({30, 40, 60, 80, 95, 105, 110});
    residual.hasAudiogram = true;
    const SimParams defaults;
    const auto [deep, shallow] = deepAndShallowMaps(defaults);
    struct Case {
        const char* name;
        SimParams params;
        Ear l, r;
        bool maps;
    };
    const Case cases[] = {
        {"unilateral, the engine's path", defaults, Ear::of(Ear::Kind::Implant), Ear::of(Ear::Kind::None), false},
        {"bilateral, two maps", defaults, Ear::of(Ear::Kind::Implant), Ear::of(Ear::Kind::Implant), true},
        {"bimodal", defaults, implantWithLevels(), acousticEar(Audiogram({40, 50, 65, 80, 95, 105, 110})), false},
        {"residual hearing's lag", easParams, residual, Ear::of(Ear::Kind::Normal), false},
    };
    for (const Case& c : cases) {
        EarsSetup setup = EarsSetup::of(earsOf(c.l, c.r));
        if (c.maps) {
            setup.leftMap = deep;
            setup.rightMap = shallow;
        }
        const BinauralSimulator simulator(c.params, setup);
        BinauralSimulator::Patterns patterns;
        const auto kept = simulator.process(left, right, 9, &patterns);
        const auto plain = simulator.process(left, right, 9);
        ASSERT_EQ(kept.left.samples(), plain.left.samples()) << c.name;
        ASSERT_EQ(kept.right.samples(), plain.right.samples()) << c.name;
        // The memory check counts what the patterns hold (the engine's own
        // estimate counts its pattern whether it is asked for or not).
        std::uint64_t held = 0;
        for (const auto* p : {&patterns.left, &patterns.right})
            if (*p)
                held += 8 * ((*p)->frameStart.size() + (*p)->frameFirst.size() + (*p)->value.size()) +
                        2 * (*p)->channel.size();
        if (simulator.levelDependent()) {
            EXPECT_GE(simulator.estimatedBytes(left.length(), true), simulator.estimatedBytes(left.length()) + held)
                << c.name;
        }
        for (const auto& [ear, pattern, map, sound, side] :
             {std::tuple{&c.l, &patterns.left, &setup.leftMap, &left, "left"},
              std::tuple{&c.r, &patterns.right, &setup.rightMap, static_cast<const Signal*>(&right), "right"}}) {
            const std::string what = std::string(c.name) + ", " + side;
            if (ear->kind != Ear::Kind::Implant) {
                EXPECT_FALSE(pattern->has_value()) << what;
                continue;
            }
            ASSERT_TRUE(pattern->has_value()) << what;
            EXPECT_GT((*pattern)->entryCount(), 0u) << what;
            expectSamePattern(**pattern, oneEarPattern(c.params, *map, *sound), what);
        }
    }
}

TEST(BinauralSimulator, BilateralMapsWithDifferentInsertionsPlaceTheirBandsDifferently) {
    const SimParams params;
    const auto [deep, shallow] = deepAndShallowMaps(params);
    ASSERT_EQ(deep.problem(), "");
    ASSERT_EQ(shallow.problem(), "");
    ImplantEarSimulator::Settings l, r;
    l.map = deep;
    r.map = shallow;
    const ImplantEarSimulator deepEar(params, kRate, l), shallowEar(params, kRate, r);
    const BandLayout& deepBands = deepEar.synthesisBands();
    const BandLayout& shallowBands = shallowEar.synthesisBands();
    ASSERT_EQ(deepBands.count(), shallowBands.count());
    for (std::uint32_t c = 0; c < deepBands.count(); ++c)
        EXPECT_GT(shallowBands.centre[c], deepBands.centre[c] * 1.2) << "channel " << c;

    EarsSetup setup = EarsSetup::of(earsOf(Ear::of(Ear::Kind::Implant), Ear::of(Ear::Kind::Implant)));
    setup.leftMap = deep;
    setup.rightMap = shallow;
    const BinauralSimulator simulator(params, setup);
    EXPECT_TRUE(simulator.levelDependent());
    const auto out = simulator.process(tone(1000.0, 0.5, 0.4), 2);
    EXPECT_GT(out.left.energy(), 0.0);
    EXPECT_GT(out.right.energy(), 0.0);
}

TEST(EarsSetup, ReadsMapsBesideTheFileAndNamesTheKeyOfABadOne) {
    const auto folder = std::filesystem::temp_directory_path() / ("phonara-ears-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "maps");
    const SimParams params;
    ImplantMap map = ImplantMap::fromParams(params);
    map.fromParameters = false;
    std::string error;
    ASSERT_TRUE(MapFile::write(map, (folder / "maps" / "left.json").string(), error)) << error;
    {
        std::ofstream(folder / "bad.json") << R"({"format": "phonara-map", "version": 1, "contacts": 99, "spacing_mm": 1,
            "insertion_depth_mm": 20, "place_map": "greenwood"})";
        std::ofstream(folder / "ears.json") << R"({"format": "phonara-ears", "version": 1,
            "left": {"kind": "implant", "map": "maps/left.json"}, "right": {"kind": "normal"}})";
        std::ofstream(folder / "broken.json") << R"({"format": "phonara-ears", "version": 1,
            "left": {"kind": "implant", "map": "bad.json"}, "right": {"kind": "normal"}})";
        std::ofstream(folder / "level.json") << R"({"format": "phonara-ears", "version": 1,
            "presentation_level_db_spl": "fort", "left": {"kind": "implant"}, "right": {"kind": "normal"}})";
    }
    const auto setup = EarsSetup::read((folder / "ears.json").string(), error);
    ASSERT_TRUE(setup) << error;
    ASSERT_TRUE(setup->leftMap);
    EXPECT_EQ(setup->leftMap->contacts, map.contacts);
    EXPECT_FALSE(setup->rightMap);

    EXPECT_FALSE(EarsSetup::read((folder / "broken.json").string(), error));
    EXPECT_NE(error.find("« left.map »"), std::string::npos) << error;
    EXPECT_NE(error.find("contacts"), std::string::npos) << error;
    EXPECT_FALSE(EarsSetup::read((folder / "level.json").string(), error));
    EXPECT_NE(error.find("« presentation_level_db_spl »"), std::string::npos) << error;
    EXPECT_FALSE(EarsSetup::read((folder / "missing.json").string(), error));
    EXPECT_NE(error.find("missing.json"), std::string::npos) << error;
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace phonara
