// SPDX-License-Identifier: GPL-3.0-or-later
// A map turned into the engine's layout, and the engine run with it.

#include "dsp/AnalysisStage.h"
#include "dsp/AnalysisStream.h"
#include "dsp/LiveSimulator.h"
#include "dsp/BlockProcessor.h"
#include "dsp/CisProcessor.h"
#include "dsp/HilbertDetector.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/SineFir.h"
#include "dsp/WorkingRate.h"
#include "implant/ImplantMap.h"
#include "implant/MapFile.h"
#include "implant/MapPresets.h"
#include "tests/dsp/PlainReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace phonara {
namespace {

Signal tone(double frequency, std::uint32_t length) {
    Signal x(length, kWorkingRate);
    for (std::uint32_t t = 0; t < length; ++t)
        x[t] = 0.5 * std::sin(2.0 * std::numbers::pi * frequency * t / kWorkingRate);
    return x;
}

double energy(const SignalBank& bank) {
    double e = 0.0;
    for (std::uint32_t k = 0; k < bank.count(); ++k)
        for (std::uint32_t t = 0; t < bank.channel(k).length(); ++t) e += bank.channel(k)[t] * bank.channel(k)[t];
    return e;
}

// Power of x at `frequency` (one DFT bin, after the FIR warm-up).
double powerAt(const Signal& x, double frequency) {
    double re = 0.0, im = 0.0;
    for (std::uint32_t t = 200; t < x.length(); ++t) {
        const double phase = 2.0 * std::numbers::pi * frequency * t / kWorkingRate;
        re += x[t] * std::cos(phase);
        im += x[t] * std::sin(phase);
    }
    return re * re + im * im;
}

ImplantMap fiveContacts() {
    ImplantMap map;
    map.contacts = 5;
    map.spacingMm = 2.0;
    map.insertion = ImplantMap::Insertion::Depth;
    map.insertionValue = 20.0;
    map.placeMap = ImplantMap::PlaceMap::None;
    map.bandEdgesHz = {200, 500, 1000, 3000, 6000, 9000};
    return map;
}

TEST(ImplantMap, ParametersPresetAndItsSavedFormGiveTodaysDoubles) {
    const std::vector<plain::ParamCase> cases = {
        {"defaults", [](SimParams&) {}},
        {"freq_shift", [](SimParams& p) { p.freq_shift.set(true); }},
        {"eas", [](SimParams& p) { p.eas.set(true); p.cutoff_freq.set(700); }},
        {"one channel", [](SimParams& p) { p.n_inserted_ch.set(1); p.n_on.set(1); }},
        {"22 channels, rectifier",
         [](SimParams& p) {
             p.n_chan_ci.set(22);
             p.n_inserted_ch.set(22);
             p.n_on.set(6);
             p.envelopeDetection.set(1);
         }},
    };
    const Signal input = plain::speechLike(12000);
    for (const auto& c : cases) {
        SimParams p;
        c.set(p);
        NoiseGenerator g0, g1, g2;
        const Signal today = CisProcessor(p, kWorkingRate).process(input, g0);

        const auto preset = MapPresets::find(MapPresets::kParameters, p);
        ASSERT_TRUE(preset);
        EXPECT_EQ(preset->problem(), "") << c.name;
        EXPECT_FALSE(preset->layout(p)) << c.name;  // the engine's own path

        // Written to a file and read back, it is an ordinary map: the same
        // doubles as long as the parameters shift nothing.
        if (p.freq_shift.get()) continue;
        std::string error;
        const auto saved = MapFile::parse(MapFile::toText(*preset), "parametres.json", error);
        ASSERT_TRUE(saved) << error;
        const auto layout = saved->layout(p);
        ASSERT_TRUE(layout);
        const Signal mapped = CisProcessor(p, kWorkingRate, &*layout).process(input, g1);
        EXPECT_EQ(plain::firstDifference(today, mapped), -1) << c.name;
        const Signal blocks = *BlockProcessor(p, kWorkingRate, &*layout).process(input, g2);
        EXPECT_EQ(plain::firstDifference(today, blocks), -1) << c.name;
    }
}

TEST(ImplantMap, BandEdgesReachTheFilterDesign) {
    const SimParams p;
    for (const auto mode : {ImplantMap::OffMode::Reattribuer, ImplantMap::OffMode::Trou}) {
        ImplantMap map = fiveContacts();
        map.off = {2};
        map.offMode = mode;
        if (mode == ImplantMap::OffMode::Reattribuer) map.bandEdgesHz = {200, 1000, 3000, 6000, 9000};
        ASSERT_EQ(map.problem(), "");
        const auto layout = map.layout(p);
        const AnalysisStage stage(p, kWorkingRate, &*layout);
        ASSERT_EQ(stage.channelCount(), 4u);
        // Contact 2 (500-1000 Hz) dropped, or the table written for four.
        const std::vector<double> lows = {200, 1000, 3000, 6000};
        for (std::uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(stage.bands().low[k], lows[k]);
            const auto& detector = dynamic_cast<const HilbertDetector&>(stage.detector(k));
            const SineFir expected(stage.bands().high[k] - lows[k], (stage.bands().high[k] + lows[k]) * 0.5,
                                   kWorkingRate);
            EXPECT_EQ(detector.sine().taps(), expected.taps());
        }
    }
}

TEST(ImplantMap, SwitchedOffElectrodeLeavesAHoleOrIsCoveredByTheOthers) {
    SimParams p;
    // The engine's band filters are as short as their bands are wide, so the
    // hole is wide and its neighbours narrow: their filters reject the tone.
    const double inHole = 1200.0;  // inside contact 3's band, 600-2400 Hz
    const Signal sound = tone(inHole, 8000);

    ImplantMap all = fiveContacts();
    all.bandEdgesHz = {200, 400, 600, 2400, 2600, 3000};
    ImplantMap hole = all;
    hole.off = {3};
    hole.offMode = ImplantMap::OffMode::Trou;
    ImplantMap spread = hole;
    spread.offMode = ImplantMap::OffMode::Reattribuer;
    spread.bandEdgesHz = {200, 3000};

    const auto bankOf = [&](const ImplantMap& map) {
        const auto layout = map.layout(p);
        return AnalysisStage(p, kWorkingRate, &*layout).process(sound);
    };
    const double full = energy(bankOf(all));
    ASSERT_GT(full, 0.0);
    // "trou": the tone falls in the dropped band, the other electrodes stay
    // all but silent.
    EXPECT_LT(energy(bankOf(hole)), 2e-3 * full);
    // "reattribuer": the table spans the same range with one electrode
    // fewer, so the tone is heard again.
    const BandLayout spreadBands = spread.analysisBands(p);
    EXPECT_EQ(spreadBands.count(), 4u);
    EXPECT_NEAR(spreadBands.low.front(), 200.0, 1e-9);
    EXPECT_NEAR(spreadBands.high.back(), 3000.0, 1e-9);
    EXPECT_GT(energy(bankOf(spread)), 0.1 * full);
    // The parameters' own range when the map gives no table.
    spread.bandEdgesHz.clear();
    const BandLayout fromParams = spread.analysisBands(p);
    EXPECT_EQ(fromParams.count(), 4u);
    EXPECT_NEAR(fromParams.low.front(), p.fMin.get(), 1e-9);
    EXPECT_NEAR(fromParams.high.back(), p.fMax.get(), 1e-9);
}

TEST(ImplantMap, ToneComesOutAtItsElectrodesPlaceFrequency) {
    // A shallow lateral-wall array: every place lies well above its band.
    ImplantMap map;
    map.contacts = 8;
    map.spacingMm = 2.0;
    map.insertion = ImplantMap::Insertion::Depth;
    map.insertionValue = 20.0;
    map.placeMap = ImplantMap::PlaceMap::Greenwood;
    map.bandEdgesHz = {250, 8000};
    SimParams p;
    p.n_on.set(1);
    p.interact_decay.set(0.5);  // neighbours get exp(-4) of each channel
    const auto layout = map.layout(p);
    const std::vector<double> place = map.placeFrequencies();
    for (const std::uint32_t k : {1u, 3u}) {
        const double centre = std::sqrt(layout->analysis.low[k] * layout->analysis.high[k]);
        NoiseGenerator g;
        const Signal out = CisProcessor(p, kWorkingRate, &*layout).process(tone(centre, 12000), g);
        // The loudest of a semitone grid lies by the place frequency, and
        // the tone's own frequency is all but gone.
        double best = 0.0, bestFrequency = 0.0;
        for (double f = 200.0; f < 9900.0; f *= std::pow(2.0, 1.0 / 12.0)) {
            const double power = powerAt(out, f);
            if (power > best) best = power, bestFrequency = f;
        }
        EXPECT_NEAR(std::log2(bestFrequency / place[k]), 0.0, 0.25)
            << "electrode " << k + 1 << " tone " << centre << " Hz, place " << place[k] << " Hz";
        EXPECT_LT(powerAt(out, centre), 0.01 * powerAt(out, place[k])) << "electrode " << k + 1;
        EXPECT_GT(std::log2(place[k] / centre), 0.5);  // a real shift, not the analysis band
    }
}

TEST(ImplantMap, LiveListeningFollowsTheMap) {
    // Uneven electrodes (two switched off in "trou" mode): the block-wise
    // analysis live listening runs gives the whole-signal analysis's
    // envelopes, interaction included, double for double.
    ImplantMap map = fiveContacts();
    map.contacts = 8;
    map.bandEdgesHz = {250, 8000};
    map.placeMap = ImplantMap::PlaceMap::Greenwood;
    map.off = {2, 6};
    map.offMode = ImplantMap::OffMode::Trou;
    ASSERT_EQ(map.problem(), "");
    const SimParams p;
    const auto layout = map.layout(p);
    const Signal sound = plain::speechLike(6000);
    const SignalBank whole = AnalysisStage(p, kWorkingRate, &*layout).process(sound);
    ASSERT_EQ(whole.count(), 6u);
    AnalysisStream stream(p, kWorkingRate, &*layout);
    std::vector<std::vector<double>> envelopes(6, std::vector<double>(sound.length()));
    std::vector<double*> out;
    for (auto& e : envelopes) out.push_back(e.data());
    stream.process(sound.data(), sound.length(), out.data());
    // The endless stream matches up to the whole analysis's last frame.
    const auto compared = static_cast<std::uint32_t>(sound.length() * 0.8);
    for (std::uint32_t k = 0; k < 6; ++k)
        for (std::uint32_t t = 0; t < compared; ++t) ASSERT_EQ(envelopes[k][t], whole.channel(k)[t]) << k << " " << t;

    // Live listening runs the map's chain, not the parameters' implant.
    LiveSimulator withMap(p, kWorkingRate, 1, &*layout), without(p, kWorkingRate);
    std::vector<double> a(sound.length()), b(sound.length());
    withMap.process(sound.data(), a.data(), sound.length());
    without.process(sound.data(), b.data(), sound.length());
    EXPECT_NE(a, b);
}

TEST(ImplantMap, PlaceBandsAreCentredOnPlacesWithEdgesHalfwayBetweenNeighbours) {
    ImplantMap map;
    map.contacts = 6;
    map.spacingMm = 1.5;
    map.insertion = ImplantMap::Insertion::Angle;
    map.insertionValue = 540.0;
    map.placeMap = ImplantMap::PlaceMap::Greenwood;
    const std::vector<double> f = map.placeFrequencies();
    for (std::size_t i = 1; i < f.size(); ++i) EXPECT_GT(f[i], f[i - 1]);
    const BandLayout bands = map.synthesisBands(SimParams{});
    for (std::size_t i = 0; i < f.size(); ++i) {
        EXPECT_EQ(bands.centre[i], f[i]);
        if (i + 1 < f.size()) {
            EXPECT_DOUBLE_EQ(bands.high[i], std::sqrt(f[i] * f[i + 1]));
            EXPECT_EQ(bands.high[i], bands.low[i + 1]);
        }
    }
    // The depth form of the same insertion places the contacts alike.
    ImplantMap byDepth = map;
    byDepth.insertion = ImplantMap::Insertion::Depth;
    byDepth.insertionValue = map.contactDepthsMm().front();
    EXPECT_EQ(byDepth.placeFrequencies(), f);
    EXPECT_NEAR(byDepth.contactAnglesDeg().front(), 540.0, 1e-9);
}

TEST(ImplantMap, MismatchOfEachContactAgainstItsAnalysisBand) {
    for (const ImplantMap::OffMode mode : {ImplantMap::OffMode::Reattribuer, ImplantMap::OffMode::Trou}) {
        ImplantMap map;
        map.contacts = 8;
        map.off = {4};
        map.offMode = mode;
        ASSERT_EQ(map.problem(), "");
        const SimParams p;
        const std::vector<double> mismatch = map.contactMismatchOctaves(p);
        const BandLayout bands = map.analysisBands(p);
        const std::vector<double> place = map.placeFrequencies();
        ASSERT_EQ(mismatch.size(), 8u);
        EXPECT_TRUE(std::isnan(mismatch[3]));
        std::size_t band = 0;
        for (const int c : map.activeContacts()) {
            const auto i = static_cast<std::size_t>(c - 1);
            EXPECT_DOUBLE_EQ(mismatch[i], std::log2(place[i] / std::sqrt(bands.low[band] * bands.high[band]))) << c;
            ++band;
        }
    }
}

TEST(ImplantMap, EveryPresetIsAValidMapWithRisingPlaces) {
    const SimParams p;
    const auto names = MapPresets::names();
    EXPECT_EQ(names.front(), "Paramètres");
    for (const std::string& name : names) {
        const auto map = MapPresets::find(name, p);
        ASSERT_TRUE(map) << name;
        EXPECT_EQ(map->problem(), "") << name;
        const auto f = map->placeFrequencies();
        for (std::size_t i = 1; i < f.size(); ++i) EXPECT_GT(f[i], f[i - 1]) << name;
        if (const auto layout = map->layout(p)) {
            EXPECT_EQ(layout->analysis.count(), static_cast<std::uint32_t>(map->contacts)) << name;
            for (std::uint32_t k = 0; k < layout->synthesis.count(); ++k)
                EXPECT_LT(layout->synthesis.low[k], layout->synthesis.high[k]) << name;
        }
    }
    EXPECT_FALSE(MapPresets::find("inconnu", p));
}

}  // namespace
}  // namespace phonara
