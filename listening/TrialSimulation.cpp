// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/TrialSimulation.h"

#include "binaural/BinauralSimulator.h"
#include "dsp/BlockProcessor.h"
#include "dsp/NoiseGenerator.h"
#include "dsp/WorkingRate.h"

#include <algorithm>
#include <cmath>

namespace phonara {

namespace {

void scaleToPeak(Signal& s, double peak) {
    double top = 0.0;
    for (const double x : s.samples()) top = std::max(top, std::abs(x));
    if (!(top > 0.0)) return;
    const double gain = peak / top;
    for (std::size_t i = 0; i < s.length(); ++i) s[i] *= gain;
}

}  // namespace

TrialSimulation::TrialSimulation(std::optional<SimParams> params, std::optional<ChannelLayout> layout,
                                 std::optional<EarsSetup> ears, std::uint64_t runSeed)
    : params_(std::move(params)), layout_(std::move(layout)), ears_(std::move(ears)), runSeed_(runSeed) {}

std::uint64_t TrialSimulation::mixSeed(std::uint64_t seed, std::uint64_t index) {
    std::uint64_t z = seed + 0x9e3779b97f4a7c15ull * (index + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

std::int32_t TrialSimulation::noiseSeed(std::size_t trialIndex) const {
    // The engine's generator takes seeds 1 .. 2^31 - 2.
    return static_cast<std::int32_t>(1 + mixSeed(runSeed_ ^ 0x5eed, trialIndex) % 2147483646ull);
}

TrialSound TrialSimulation::render(Signal mixture, std::size_t trialIndex) const {
    TrialSound sound;
    if (!params_) {
        scaleToPeak(mixture, kPeak);
        sound.left = std::move(mixture);
        return sound;
    }
    // Ears that amount to today's single implant take the one-channel engine
    // below, heard in both ears, as the main window's simulations do.
    if (ears_ && !BinauralSimulator(*params_, *ears_).oneImplantAsToday()) {
        BinauralSimulator::Stereo stereo =
            BinauralSimulator(*params_, *ears_).process(mixture, noiseSeed(trialIndex));
        sound.left = std::move(stereo.left);
        sound.right = std::move(stereo.right);
        return sound;
    }
    NoiseGenerator noise(noiseSeed(trialIndex));
    const BlockProcessor processor(*params_, kWorkingRate, layout_ ? &*layout_ : nullptr);
    std::optional<Signal> out = processor.process(std::move(mixture), noise);
    if (out) sound.left = std::move(*out);
    return sound;
}

}  // namespace phonara
