// SPDX-License-Identifier: GPL-3.0-or-later
#include "binaural/BinauralStream.h"

#include "binaural/BinauralSimulator.h"

#include <algorithm>
#include <cmath>

namespace phonara {

namespace {

constexpr std::size_t kChunk = 256;

ImplantEarSimulator::Settings settingsOf(const Ear& ear, const std::optional<ImplantMap>& map) {
    ImplantEarSimulator::Settings settings;
    settings.map = map;
    if (ear.agc) settings.agc = FrontEndCompressor::Parameters{};
    settings.growth = {ear.inputBaseDbSpl, ear.inputSaturationDbSpl, ear.steepness};
    if (ear.hasAudiogram) settings.residualHearing = ear.audiogram;
    return settings;
}

}  // namespace

// One ear's chain and the wait that lines it up with the other ear.
struct BinauralStream::EarChain {
    Ear::Kind kind = Ear::Kind::None;
    std::unique_ptr<LiveSimulator> plain;        // nothing level-dependent
    std::unique_ptr<ImplantEarStream> implant;   // at real levels
    std::unique_ptr<HearingLossStream> acoustic;
    double gain = 1.0;           // normal and acoustic ears: input to output units
    std::size_t ownDelay = 0;
    std::vector<double> wait;    // ring of the extra delay
    std::size_t waitAt = 0;

    void process(const double* in, double* out, std::size_t count) {
        switch (kind) {
            case Ear::Kind::None: std::fill(out, out + count, 0.0); return;
            case Ear::Kind::Normal:
                for (std::size_t t = 0; t < count; ++t) out[t] = in[t] * gain;
                break;
            case Ear::Kind::Acoustic:
                acoustic->process(in, out, count);
                for (std::size_t t = 0; t < count; ++t) out[t] *= gain;
                break;
            case Ear::Kind::Implant:
                if (plain)
                    plain->process(in, out, count);
                else
                    implant->process(in, out, count);
                break;
        }
        if (wait.empty()) return;
        for (std::size_t t = 0; t < count; ++t) {
            const double late = wait[waitAt];
            wait[waitAt] = out[t];
            waitAt = waitAt + 1 == wait.size() ? 0 : waitAt + 1;
            out[t] = late;
        }
    }
};

LevelCalibration BinauralStream::liveCalibration(double presentationDbSpl) {
    return LevelCalibration(presentationDbSpl - 20.0 * std::log10(kLiveSpeechRms));
}

HearingLossStream::Frames BinauralStream::liveFrames(std::uint32_t rate) {
    const std::size_t length = HearingLossSimulator::defaultFrameLength(rate);
    return {length, length / 16};
}

BinauralStream::BinauralStream(const SimParams& params, const EarsSetup& setup, std::uint32_t rate,
                               const LevelCalibration& input, std::int32_t seed, HearingLossStream::Frames frames)
    : levelDependent_(BinauralSimulator(params, setup).levelDependent()),
      limiter_(rate, BinauralSimulator::kPeakLimit),
      inLeft_(kChunk),
      inRight_(kChunk) {
    const LevelCalibration output(BinauralSimulator::kOutputUnitRmsDbSpl);
    const double gain = std::pow(10.0, (input.unitRmsDbSpl() - output.unitRmsDbSpl()) / 20.0);
    auto make = [&](const Ear& ear, const std::optional<ImplantMap>& map, std::int32_t earSeed) {
        auto chain = std::make_unique<EarChain>();
        chain->kind = ear.kind;
        chain->gain = gain;
        if (ear.kind == Ear::Kind::Implant && !levelDependent_) {
            const std::optional<ChannelLayout> layout = map ? map->layout(params) : std::nullopt;
            chain->plain = std::make_unique<LiveSimulator>(params, rate, earSeed, layout ? &*layout : nullptr);
        } else if (ear.kind == Ear::Kind::Implant) {
            chain->implant = std::make_unique<ImplantEarStream>(params, rate, settingsOf(ear, map), input, output,
                                                                earSeed, frames);
            chain->ownDelay = chain->implant->delay();
        } else if (ear.kind == Ear::Kind::Acoustic) {
            chain->acoustic = std::make_unique<HearingLossStream>(ear.audiogram, rate, input,
                                                                  ear.aid == Ear::Aid::NalR, frames);
            chain->ownDelay = chain->acoustic->delay();
        }
        return chain;
    };
    left_ = make(setup.ears.left, setup.leftMap, seed);
    // Without levels at most one ear is implanted: its noise starts at `seed`.
    right_ = make(setup.ears.right, setup.rightMap, levelDependent_ ? BinauralSimulator::rightSeed(seed) : seed);
    delay_ = std::max(left_->ownDelay, right_->ownDelay);
    for (EarChain* chain : {left_.get(), right_.get()})
        if (chain->kind != Ear::Kind::None) chain->wait.assign(delay_ - chain->ownDelay, 0.0);
}

BinauralStream::~BinauralStream() = default;

void BinauralStream::process(const double* left, const double* right, double* outLeft, double* outRight,
                             std::size_t count) {
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(kChunk, count - done);
        processChunk(left + done, right + done, outLeft + done, outRight + done, n);
        done += n;
    }
}

void BinauralStream::processChunk(const double* left, const double* right, double* outLeft, double* outRight,
                                  std::size_t count) {
    // Copied first: an output may be either input.
    std::copy(left, left + count, inLeft_.begin());
    std::copy(right, right + count, inRight_.begin());
    left_->process(inLeft_.data(), outLeft, count);
    right_->process(inRight_.data(), outRight, count);
    if (levelDependent_) limiter_.processLinked(outLeft, outRight, count);
}

}  // namespace phonara
