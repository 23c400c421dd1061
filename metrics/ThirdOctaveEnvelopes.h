// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The time-frequency decomposition shared by STOI and extended STOI
// (Taal, Hendriks, Heusdens and Jensen 2011, IEEE TASLP 19(7), section II;
// Jensen and Taal 2016, IEEE/ACM TASLP 24(11), section III-A):
//  - both sounds at 10000 Hz;
//  - frames of 256 samples (25.6 ms), hop 128, Hann window, 512-point DFT;
//  - frames whose clean energy lies more than 40 dB below the clean sound's
//    loudest frame are removed from both sounds (the sounds are rebuilt by
//    overlap-add of the kept frames, as the authors' reference code does);
//  - 15 one-third octave bands, the lowest centred on 150 Hz; each band's
//    value in a frame is the norm of its DFT bins (eq. 1 of Taal et al.).

#include <cstddef>
#include <vector>

namespace phonara {

class ThirdOctaveEnvelopes {
public:
    static constexpr unsigned kRate = 10000;
    static constexpr std::size_t kFrame = 256;
    static constexpr std::size_t kHop = 128;
    static constexpr std::size_t kFftSize = 512;
    static constexpr std::size_t kBands = 15;
    static constexpr double kLowestCentre = 150.0;  // Hz
    static constexpr double kDynamicRange = 40.0;   // dB below the loudest clean frame

    // Clean and processed at kRate, of equal length. MetricError when the
    // clean sound is silent.
    ThirdOctaveEnvelopes(const std::vector<double>& clean, const std::vector<double>& processed);

    std::size_t frames() const { return frames_; }
    // Band j's value in frame m: [j * frames() + m].
    const std::vector<double>& clean() const { return clean_; }
    const std::vector<double>& processed() const { return processed_; }
    // Frames kept of those analysed by the silence removal.
    std::size_t keptFrames() const { return kept_; }

private:
    std::size_t frames_ = 0;
    std::size_t kept_ = 0;
    std::vector<double> clean_;
    std::vector<double> processed_;
};

}  // namespace phonara
