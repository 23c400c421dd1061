// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/LiveSimulator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace phonara {

namespace {

constexpr std::size_t kChunk = 256;

}  // namespace

struct LiveSimulator::Chain {
    Chain(const SimParams& params, std::uint32_t rate, std::int32_t seed, const ChannelLayout* layout)
        : analysis(params, rate, layout), synthesis(params, rate, seed, layout) {
        const std::uint32_t m = analysis.channelCount();
        envelopes.assign(std::size_t{m} * kChunk, 0.0);
        for (std::uint32_t k = 0; k < m; ++k) {
            write.push_back(envelopes.data() + std::size_t{k} * kChunk);
            read.push_back(envelopes.data() + std::size_t{k} * kChunk);
        }
    }
    void process(const double* in, double* out, std::size_t count) {
        analysis.process(in, count, write.data());
        synthesis.process(read.data(), in, count, out);
    }
    AnalysisStream analysis;
    SynthesisStream synthesis;
    std::vector<double> envelopes;  // channel k at k * kChunk
    std::vector<double*> write;
    std::vector<const double*> read;
};

LiveSimulator::LiveSimulator(const SimParams& params, std::uint32_t workingRate, std::int32_t seed,
                             const ChannelLayout* layout)
    : workingRate_(workingRate),
      seed_(seed),
      current_(prepare(params, layout)),
      limiter_(workingRate),
      other_(kChunk),
      input_(kChunk) {}

LiveSimulator::~LiveSimulator() = default;

void LiveSimulator::ChainDeleter::operator()(Chain* chain) const { delete chain; }

LiveSimulator::ChainPtr LiveSimulator::prepare(const SimParams& params, const ChannelLayout* layout) const {
    return ChainPtr(new Chain(params, workingRate_, seed_, layout));
}

void LiveSimulator::setChain(ChainPtr chain) {
    if (!chain) return;
    if (incoming_ && incomingAge_ >= kWarmUp) {
        waiting_ = std::move(chain);  // crossfading: next in line
        return;
    }
    startIncoming(std::move(chain));
}

void LiveSimulator::startIncoming(ChainPtr chain) {
    // The new chain's synthesis continues the current one's energy estimates:
    // started empty they would take seconds, not the warm-up, to settle, and
    // the level would dip meanwhile.
    chain->synthesis.continueEstimates(current_->synthesis, chain->analysis.stage().bands().centre.data(),
                                       current_->analysis.stage().bands().centre.data());
    incoming_ = std::move(chain);
    incomingAge_ = 0;
}

void LiveSimulator::process(const double* in, double* out, std::size_t count) {
    for (std::size_t done = 0; done < count;) {
        std::size_t n = std::min(kChunk, count - done);
        // A chunk ends where a crossfade does, so that the next change starts
        // at the same sample whatever the blocks.
        if (incoming_) n = std::min(n, kWarmUp + kCrossfade - incomingAge_);
        processChunk(in + done, out + done, n);
        done += n;
    }
}

void LiveSimulator::processChunk(const double* in, double* out, std::size_t count) {
    std::copy(in, in + count, input_.begin());
    current_->process(input_.data(), out, count);
    if (incoming_) {
        incoming_->process(input_.data(), other_.data(), count);
        for (std::size_t t = 0; t < count; ++t, ++incomingAge_) {
            if (incomingAge_ < kWarmUp) continue;
            const double x = static_cast<double>(std::min(incomingAge_ - kWarmUp, kCrossfade)) / kCrossfade;
            const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * x);  // 0 .. 1
            out[t] = (1.0 - w) * out[t] + w * other_[t];
        }
        if (incomingAge_ >= kWarmUp + kCrossfade) {
            current_ = std::move(incoming_);
            if (waiting_) startIncoming(std::move(waiting_));
        }
    }
    limiter_.process(out, count);
}

}  // namespace phonara
