// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/AnalysisStream.h"

#include "dsp/FirFilter.h"
#include "dsp/FirKernel.h"
#include "dsp/TwoThreads.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace phonara {

namespace {

// Input samples an FIR output looks back on.
constexpr std::size_t kFirMemory = FirFilter::kTaps - 1;

}  // namespace

AnalysisStream::AnalysisStream(const SimParams& params, std::uint32_t workingRate, const ChannelLayout* layout)
    : AnalysisStream(params, workingRate, kEndless, kPiece, layout) {}

AnalysisStream::AnalysisStream(const SimParams& params, std::uint32_t workingRate,
                               std::uint64_t totalLength, const ChannelLayout* layout)
    // A short sound needs no piece longer than itself.
    : AnalysisStream(params, workingRate, totalLength,
                     static_cast<std::size_t>(std::clamp<std::uint64_t>(totalLength, 1, kPiece)), layout) {}

AnalysisStream::AnalysisStream(const SimParams& params, std::uint32_t workingRate,
                               std::uint64_t totalLength, std::size_t piece, const ChannelLayout* layout)
    : stage_(params, workingRate, layout),
      workingRate_(workingRate),
      frameSpan_(static_cast<double>(workingRate) / params.rate.get()),
      nOn_(stage_.nOn()),
      piece_(piece),
      strongest_(stage_.channelCount()) {
    const std::uint32_t m = stage_.channelCount();
    // Many channels get shorter pieces: every channel holds a piece in each
    // step, here and in the block-wise simulation.
    piece_ = std::min(piece_, std::max(kShortestPiece, kPieceSamples / std::max(1u, m)));
    channels_.resize(m);
    for (std::uint32_t k = 0; k < m; ++k) {
        Channel& c = channels_[k];
        const EnvelopeDetector& detector = stage_.detector(k);
        c.hilbert = dynamic_cast<const HilbertDetector*>(&detector);
        c.rectifier = dynamic_cast<const RectifierDetector*>(&detector);
        if (!c.hilbert && !c.rectifier)
            throw std::logic_error("AnalysisStream: an envelope detector it cannot stream");
        if (c.rectifier) {
            c.bandPass = c.rectifier->bandPass().makeState();
            c.rectified = c.rectifier->smoother().makeState();
        }
        c.firstSmoothing = stage_.smoother().makeState();
        c.secondSmoothing = stage_.smoother().makeState();
        c.values.assign(piece_, 0.0);
    }
    history_.assign(kFirMemory + piece_, 0.0);
    valuePointers_.resize(m);
    for (std::uint32_t k = 0; k < m; ++k) valuePointers_[k] = channels_[k].values.data();
    for (auto& c : channels_) {
        firstSmoothingPointers_.push_back(&c.firstSmoothing);
        secondSmoothingPointers_.push_back(&c.secondSmoothing);
    }
    held_.assign(m, 0.0);
    unselected_.resize(m);

    interactionRows_ = stage_.interactionRows();

    if (totalLength != kEndless) {
        totalLength_ = totalLength;
        // The whole-signal frame count, computed as it computes it.
        const double frames = std::floor(params.rate.get() / static_cast<double>(workingRate) *
                                             static_cast<double>(totalLength) -
                                         1.0);
        frameLimit_ = frames > 0.0 ? static_cast<std::uint64_t>(frames) : 0;
    }
}


void AnalysisStream::process(const double* input, std::size_t count, double* const* envelopes,
                             StimulationPattern* pattern) {
    if (pattern && pattern->frameCount() == 0) {
        pattern->channelCount = channelCount();
        pattern->workingRate = workingRate_;
    }
    for (std::size_t offset = 0; offset < count; offset += piece_)
        processPiece(input + offset, std::min(piece_, count - offset), envelopes, offset, pattern);
}

void AnalysisStream::processPiece(const double* input, std::size_t count,
                                  double* const* envelopes, std::size_t offset,
                                  StimulationPattern* pattern) {
    const std::uint32_t m = channelCount();
    std::copy_n(input, count, history_.data() + kFirMemory);

    // Detection channel by channel, then the first smoothing of six
    // channels at a time, side by side (two groups for the default twelve,
    // one for each thread).
    constexpr std::size_t kGroup = 6;
    const std::size_t groups = (m + kGroup - 1) / kGroup;
    auto detectGroup = [&](std::size_t group) {
        const std::size_t k = group * kGroup;
        const std::size_t n = std::min<std::size_t>(kGroup, m - k);
        for (std::size_t g = 0; g < n; ++g) detect(static_cast<std::uint32_t>(k + g), count);
        stage_.smoother().processBlocksInPlace(firstSmoothingPointers_.data() + k,
                                               valuePointers_.data() + k, n, count);
    };
    if (count >= kParallelPiece && m > 1)
        detail::forEachOnTwoThreads(groups, detectGroup);
    else
        for (std::size_t g = 0; g < groups; ++g) detectGroup(g);

    sample(count, pattern);

    // Second smoothing, then the interaction into the caller's arrays.
    // The channels are smoothed six at a time, side by side.
    auto finish = [&](std::size_t group) {
        const std::size_t k = group * kGroup;
        stage_.smoother().processBlocksInPlace(secondSmoothingPointers_.data() + k,
                                               valuePointers_.data() + k,
                                               std::min<std::size_t>(kGroup, m - k), count);
    };
    auto mix = [&](std::size_t j) {
        detail::mixRange(valuePointers_.data(), interactionRows_.data() + j * m, m, 0, count,
                         envelopes[j] + offset);
    };
    if (count >= kParallelPiece && m > 1) {
        detail::forEachOnTwoThreads(groups, finish);
        detail::forEachOnTwoThreads(m, mix);
    } else {
        for (std::size_t g = 0; g < groups; ++g) finish(g);
        for (std::uint32_t j = 0; j < m; ++j) mix(j);
    }

    // Keep the last input samples for the FIR filters of the next piece.
    std::copy_n(history_.data() + count, kFirMemory, history_.data());
    position_ += count;
}

void AnalysisStream::detect(std::uint32_t k, std::size_t count) {
    Channel& c = channels_[k];
    double* v = c.values.data();
    if (c.hilbert) {
        // Outputs before the filter has a full window of input are 0.
        const std::size_t warm = position_ >= FirFilter::kTaps
                                     ? 0
                                     : std::min<std::size_t>(count, FirFilter::kTaps - position_);
        std::fill_n(v, warm, 0.0);
        const SineFir& sine = c.hilbert->sine();
        const CosineFir& cosine = c.hilbert->cosine();
        if (sine.silent() && cosine.silent()) {
            std::fill_n(v + warm, count - warm, 0.0);
        } else {
            const std::size_t first = std::min(sine.firstTap(), cosine.firstTap());
            const std::size_t end = std::max(sine.endTap(), cosine.endTap());
            detail::firMagnitudeRange(sine.taps().data(), cosine.taps().data(), first, end,
                                      history_.data(), kFirMemory + warm, count - warm, v + warm);
        }
    } else {
        const double* x = history_.data() + kFirMemory;
        c.rectifier->bandPass().processBlock(c.bandPass, x, v, count);
        for (std::size_t i = 0; i < count; ++i) v[i] = std::fabs(v[i]);
        c.rectifier->smoother().processBlock(c.rectified, v, v, count);
    }
}

void AnalysisStream::sample(std::size_t count, StimulationPattern* pattern) {
    const std::uint32_t m = channelCount();
    const std::uint64_t pieceEnd = position_ + count;
    std::uint64_t t = position_;
    while (t < pieceEnd) {
        bool selected = false;
        // Several frames can be selected at one sample (frame 0 and frame 1
        // both at sample 0): each selects among what the previous one left.
        while (framesRemain() && nextSelect_ == t) {
            select(static_cast<std::size_t>(t - position_), pattern);
            selected = true;
        }
        const std::uint64_t from = selected ? t + 1 : t;
        const std::uint64_t stop = framesRemain() ? std::min(nextSelect_, pieceEnd) : pieceEnd;
        const std::uint64_t holdStop = std::min(holdEnd_, stop);
        if (from < holdStop)
            for (std::uint32_t k = 0; k < m; ++k)
                std::fill(valuePointers_[k] + (from - position_),
                          valuePointers_[k] + (holdStop - position_), held_[k]);
        // Samples after the last frame's hold keep their smoothed values.
        const std::uint64_t unselectedFrom = std::max(from, holdStop);
        if (!framesRemain() && unselectedFrom < stop) {
            if (unselectedStart_ == kEndless) unselectedStart_ = unselectedFrom;
            if (keepUnselected_)
                for (std::uint32_t k = 0; k < m; ++k)
                    unselected_[k].insert(unselected_[k].end(),
                                          valuePointers_[k] + (unselectedFrom - position_),
                                          valuePointers_[k] + (stop - position_));
        }
        t = std::max(from, stop);
    }
}

void AnalysisStream::select(std::size_t at, StimulationPattern* pattern) {
    const std::uint32_t m = channelCount();
    std::uint64_t end = static_cast<std::uint64_t>(
        std::floor(static_cast<double>(frameIndex_) * frameSpan_));
    end = std::min(end, totalLength_);

    double* values = strongest_.values();
    for (std::uint32_t k = 0; k < m; ++k) values[k] = valuePointers_[k][at];
    const std::uint32_t picked = strongest_.pick(nOn_);
    if (pattern) {
        if (pattern->frameFirst.empty()) pattern->frameFirst.push_back(pattern->channel.size());
        pattern->frameStart.push_back(position_ + at);
        const std::uint32_t* order = strongest_.order();
        const std::size_t first = pattern->channel.size();
        pattern->channel.resize(first + picked);
        pattern->value.resize(first + picked);
        for (std::uint32_t i = 0; i < picked; ++i) {
            pattern->channel[first + i] = static_cast<std::uint16_t>(order[i]);
            pattern->value[first + i] = values[order[i]];
        }
        pattern->frameFirst.push_back(pattern->channel.size());
    }
    // Unpicked channels hold 0 until the next frame, picked ones their value.
    const char* marked = strongest_.marked();
    for (std::uint32_t k = 0; k < m; ++k) {
        const double v = marked[k] ? values[k] : 0.0;
        valuePointers_[k][at] = v;
        held_[k] = v;
    }

    holdEnd_ = end;
    nextSelect_ = end;
    ++frameIndex_;
}

}  // namespace phonara
