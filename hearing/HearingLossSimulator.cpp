// SPDX-License-Identifier: GPL-3.0-or-later
#include "hearing/HearingLossSimulator.h"

#include "hearing/FftwLock.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

namespace phonara {

namespace {

// The level that recruitment leaves unchanged (Moore & Glasberg 1993: loudness
// in an impaired ear catches up with normal at about 100 dB SPL).
constexpr double kRecruitmentTopDbSpl = 100.0;
constexpr double kHighestImpairedThresholdDbSpl = 95.0;

struct FftwFree {
    void operator()(void* p) const { fftw_free(p); }
};
template <class T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

}  // namespace

std::size_t HearingLossSimulator::frameLengthFor(std::uint32_t rate, double seconds) {
    // The power of two nearest the target: 20 ms is fine enough in frequency
    // for the narrowest auditory filters, short enough for speech.
    const double target = seconds * rate;
    std::size_t n = 64;
    while (n * 2 <= target * std::numbers::sqrt2) n *= 2;
    return n;
}

double equivalentRectangularBandwidthHz(double frequencyHz) { return 24.7 * (4.37 * frequencyHz / 1000.0 + 1.0); }

double roexWeight(double normalisedDistance, double p) {
    const double pg = p * normalisedDistance;
    return (1.0 + pg) * std::exp(-pg);
}

double filterBroadening(double lossDbHl) {
    return std::clamp(1.0 + 0.05 * (lossDbHl - 20.0), 1.0, 4.0);
}

double recruitmentExponent(double lossDbHl, double frequencyHz) {
    const double normal = normalThresholdDbSpl(frequencyHz);
    const double impaired = std::min(normal + std::max(lossDbHl, 0.0), kHighestImpairedThresholdDbSpl);
    if (!(impaired > normal)) return 1.0;
    return (kRecruitmentTopDbSpl - normal) / (kRecruitmentTopDbSpl - impaired);
}

struct HearingLossSimulator::Plans {
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
    ~Plans() {
        std::lock_guard lock(fftwPlannerMutex());
        if (forward) fftw_destroy_plan(forward);
        if (backward) fftw_destroy_plan(backward);
    }
};

HearingLossSimulator::HearingLossSimulator(const Audiogram& audiogram, std::uint32_t rate)
    : HearingLossSimulator(audiogram, rate, Stages{}) {}

HearingLossSimulator::HearingLossSimulator(const Audiogram& audiogram, std::uint32_t rate, Stages stages)
    : HearingLossSimulator(audiogram, rate, stages, defaultFrameLength(rate > 0 ? rate : 1)) {}

HearingLossSimulator::HearingLossSimulator(const Audiogram& audiogram, std::uint32_t rate, Stages stages,
                                           std::size_t frameLength)
    : HearingLossSimulator(audiogram, rate, stages, frameLength, frameLength / 2) {}

HearingLossSimulator::HearingLossSimulator(const Audiogram& audiogram, std::uint32_t rate, Stages stages,
                                           std::size_t frameLength, std::size_t hop)
    : audiogram_(audiogram), rate_(rate) {
    if (rate == 0) throw std::invalid_argument("HearingLossSimulator: rate must be > 0");
    if (frameLength < 64 || (frameLength & (frameLength - 1)) != 0)
        throw std::invalid_argument("HearingLossSimulator: frame length must be a power of two >= 64");
    if (hop < 8 || hop * 2 > frameLength || (hop & (hop - 1)) != 0)
        throw std::invalid_argument("HearingLossSimulator: hop must be a power of two from 8 to half the frame");
    frameLength_ = frameLength;
    hop_ = hop;
    const std::size_t n = frameLength_;
    const std::size_t bins = n / 2 + 1;
    window_.resize(n);
    for (std::size_t i = 0; i < n; ++i) window_[i] = std::sin(std::numbers::pi * static_cast<double>(i) / n);
    if (lowDelay()) {
        // Mauler & Martin (2007), without their leading zeros: hann(L, i) is
        // the periodic Hann window of length L. Analysis: sqrt(hann(2 (n - M)))
        // rising to 1 at n - M, then the falling half of sqrt(hann(2 M)).
        // Synthesis: hann(2 M) divided by the analysis window over the last
        // 2 M samples, zero before, so their product is hann(2 M) there.
        const std::size_t m = hop;
        auto hann = [](double length, double i) { return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / length); };
        const auto rise = static_cast<double>(2 * (n - m)), fall = static_cast<double>(2 * m);
        lowDelayAnalysis_.resize(n);
        lowDelaySynthesis_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = static_cast<double>(i);
            const double shortHann = i >= n - 2 * m ? hann(fall, x - static_cast<double>(n - 2 * m)) : 0.0;
            lowDelayAnalysis_[i] = i < n - m ? std::sqrt(hann(rise, x)) : std::sqrt(shortHann);
            lowDelaySynthesis_[i] = i < n - 2 * m ? 0.0 : i < n - m ? shortHann / lowDelayAnalysis_[i] : std::sqrt(shortHann);
        }
    }

    const double binHz = static_cast<double>(rate) / n;
    auto centre = [&](std::size_t k) { return k == 0 ? binHz / 2 : k * binHz; };

    smearFirst_.resize(bins);
    smearWeights_.resize(bins);
    bandLo_.resize(bins);
    bandHi_.resize(bins);
    bandScale_.resize(bins);
    expansion_.resize(bins);
    for (std::size_t k = 0; k < bins; ++k) {
        const double fc = centre(k);
        const double loss = audiogram.thresholdDbHl(fc);
        const double erb = equivalentRectangularBandwidthHz(fc);
        // The smearing filter is chosen so that, followed by the listener's
        // normal filter, it gives one `b` times wider: widths add about in
        // quadrature, so its ERB is the normal one times sqrt(b^2 - 1).
        const double b = stages.smearing ? filterBroadening(loss) : 1.0;
        if (b > 1.0 + 1e-9) {
            smears_ = true;
            const double p = 4.0 * fc / (erb * std::sqrt(b * b - 1.0));
            // roex(p) falls below 1e-3 past p g = 9.2.
            const double reachHz = 9.2 * fc / p;
            const auto lo = static_cast<std::size_t>(std::max(0.0, std::ceil((fc - reachHz) / binHz)));
            const auto hi = std::min(bins - 1, static_cast<std::size_t>(std::floor((fc + reachHz) / binHz)));
            std::vector<double> weights;
            double sum = 0.0;
            for (std::size_t j = lo; j <= hi; ++j) {
                weights.push_back(roexWeight(std::fabs(centre(j) - fc) / fc, p));
                sum += weights.back();
            }
            for (double& w : weights) w /= sum;  // a flat spectrum stays flat
            smearFirst_[k] = lo;
            smearWeights_[k] = std::move(weights);
        } else {
            smearFirst_[k] = k;
            smearWeights_[k] = {1.0};
        }
        // The band a normal auditory filter integrates: one ERB about the bin.
        bandLo_[k] = static_cast<std::size_t>(std::max(0.0, std::round((fc - erb / 2) / binHz)));
        bandHi_[k] = std::min(bins, static_cast<std::size_t>(std::round((fc + erb / 2) / binHz)) + 1);
        bandLo_[k] = std::min(bandLo_[k], k);
        bandHi_[k] = std::max(bandHi_[k], k + 1);
        // Frames shorter than the default have bins wider than the narrowest
        // auditory filters: a band of whole bins then holds more than one
        // ERB's power of a broad sound (which recruitment would read as too
        // loud) but no more than a tone's. The band's power is scaled half-way
        // (in dB) to one ERB's share, so that both err by as little.
        bandScale_[k] = 1.0;
        if (frameLength_ < defaultFrameLength(rate))
            bandScale_[k] = std::sqrt(std::min(1.0, erb / (static_cast<double>(bandHi_[k] - bandLo_[k]) * binHz)));
        expansion_[k] = stages.recruitment ? recruitmentExponent(loss, fc) : 1.0;
    }

    plans_ = std::make_unique<Plans>();
    FftwBuffer<double> time(fftw_alloc_real(n));
    FftwBuffer<fftw_complex> spectrum(fftw_alloc_complex(bins));
    std::lock_guard lock(fftwPlannerMutex());
    plans_->forward = fftw_plan_dft_r2c_1d(static_cast<int>(n), time.get(), spectrum.get(), FFTW_ESTIMATE);
    plans_->backward = fftw_plan_dft_c2r_1d(static_cast<int>(n), spectrum.get(), time.get(), FFTW_ESTIMATE);
}

HearingLossSimulator::~HearingLossSimulator() = default;
HearingLossSimulator::HearingLossSimulator(HearingLossSimulator&&) noexcept = default;
HearingLossSimulator& HearingLossSimulator::operator=(HearingLossSimulator&&) noexcept = default;

struct HearingLossSimulator::Workspace {
    explicit Workspace(std::size_t n)
        : raw(n),
          time(fftw_alloc_real(n)),
          spectrum(fftw_alloc_complex(n / 2 + 1)),
          scratchTime(fftw_alloc_real(n)),
          scratchSpectrum(fftw_alloc_complex(n / 2 + 1)),
          power(n / 2 + 1),
          smeared(n / 2 + 1),
          prefix(n / 2 + 2),
          gain(n / 2 + 1) {}
    std::vector<double> raw;  // the frame's samples before the window
    FftwBuffer<double> time;
    FftwBuffer<fftw_complex> spectrum;
    FftwBuffer<double> scratchTime;
    FftwBuffer<fftw_complex> scratchSpectrum;
    std::vector<double> power, smeared, prefix, gain;
};

void HearingLossSimulator::WorkspaceDeleter::operator()(Workspace* w) const { delete w; }

HearingLossSimulator::WorkspacePtr HearingLossSimulator::makeWorkspace() const {
    return WorkspacePtr(new Workspace(frameLength_));
}

double* HearingLossSimulator::frameInput(Workspace& work) { return work.raw.data(); }

double HearingLossSimulator::aidAndSmear(Workspace& work, const double* aidGains,
                                         const std::vector<double>& synthesis) const {
    const std::size_t n = frameLength_;
    const std::size_t bins = n / 2 + 1;
    double* time = work.time.get();
    fftw_complex* spectrum = work.spectrum.get();
    double* scratchTime = work.scratchTime.get();
    fftw_complex* scratchSpectrum = work.scratchSpectrum.get();
    std::vector<double>& power = work.power;
    std::vector<double>& smeared = work.smeared;
    const double inverseScale = 1.0 / static_cast<double>(n);
    if (aidGains) {
        // The aid's response on the frame's spectrum; the windowed frame is
        // brought back to the time domain as the aided frame, which the
        // smearing's energy restoration below refers to.
        for (std::size_t k = 0; k < bins; ++k) {
            spectrum[k][0] *= aidGains[k];
            spectrum[k][1] *= aidGains[k];
            scratchSpectrum[k][0] = spectrum[k][0];
            scratchSpectrum[k][1] = spectrum[k][1];
        }
        fftw_execute_dft_c2r(plans_->backward, scratchSpectrum, time);
        for (std::size_t i = 0; i < n; ++i) time[i] *= inverseScale;
    }
    for (std::size_t k = 0; k < bins; ++k)
        power[k] = spectrum[k][0] * spectrum[k][0] + spectrum[k][1] * spectrum[k][1];

    if (smears_) {
        double peak = 0.0;
        for (std::size_t k = 0; k < bins; ++k) {
            const auto& w = smearWeights_[k];
            const double* p = power.data() + smearFirst_[k];
            // Four partial sums: independent chains the processor overlaps.
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            const std::size_t count = w.size(), whole = count & ~std::size_t{3};
            for (std::size_t j = 0; j < whole; j += 4) {
                s0 += w[j] * p[j];
                s1 += w[j + 1] * p[j + 1];
                s2 += w[j + 2] * p[j + 2];
                s3 += w[j + 3] * p[j + 3];
            }
            for (std::size_t j = whole; j < count; ++j) s0 += w[j] * p[j];
            smeared[k] = (s0 + s1) + (s2 + s3);
            peak = std::max(peak, power[k]);
        }
        // Smeared magnitudes with the original phases; a bin with no
        // phase to speak of takes phase zero.
        for (std::size_t k = 0; k < bins; ++k) {
            if (power[k] > peak * 1e-30) {
                const double scale = std::sqrt(smeared[k] / power[k]);
                spectrum[k][0] *= scale;
                spectrum[k][1] *= scale;
            } else {
                spectrum[k][0] = std::sqrt(smeared[k]);
                spectrum[k][1] = 0.0;
            }
            power[k] = smeared[k];
        }
        // A spectrum smeared under the original phases is no frame's
        // spectrum: part of its energy cancels in the overlap-add. The
        // frame's windowed energy is put back to what it was unsmeared (as
        // the synthesis window will weigh it).
        double before = 0.0, after = 0.0;
        for (std::size_t i = 0; i < n; ++i) before += (time[i] * synthesis[i]) * (time[i] * synthesis[i]);
        for (std::size_t k = 0; k < bins; ++k) {
            scratchSpectrum[k][0] = spectrum[k][0];
            scratchSpectrum[k][1] = spectrum[k][1];
        }
        fftw_execute_dft_c2r(plans_->backward, scratchSpectrum, scratchTime);
        for (std::size_t i = 0; i < n; ++i) {
            const double y = scratchTime[i] * inverseScale * synthesis[i];
            after += y * y;
        }
        if (after > 0.0) {
            const double restore = std::sqrt(before / after);
            for (std::size_t k = 0; k < bins; ++k) {
                spectrum[k][0] *= restore;
                spectrum[k][1] *= restore;
                power[k] *= restore * restore;
            }
            return restore;
        }
    }
    return 1.0;
}

const double* HearingLossSimulator::frame(Workspace& work, const LevelCalibration& calibration,
                                          const double* aidGains) const {
    const std::size_t n = frameLength_;
    const std::size_t bins = n / 2 + 1;
    double* time = work.time.get();
    fftw_complex* spectrum = work.spectrum.get();
    std::vector<double>& power = work.power;
    std::vector<double>& prefix = work.prefix;
    std::vector<double>& gain = work.gain;
    const std::vector<double>& analysis = lowDelay() ? lowDelayAnalysis_ : window_;
    const std::vector<double>& synthesis = lowDelay() ? lowDelaySynthesis_ : window_;
    double windowEnergy = 0.0;
    for (double w : analysis) windowEnergy += w * w;
    // A band's mean square from its one-sided |X|^2 (Parseval with the window).
    const double toMeanSquare = 2.0 / (static_cast<double>(n) * windowEnergy);
    const double inverseScale = 1.0 / static_cast<double>(n);

    bool any = false;
    for (std::size_t i = 0; i < n; ++i) any = any || work.raw[i] != 0.0;
    if (!any) return nullptr;
    // With the low-delay windows, the smeared energy restored over the
    // square-root Hann frame: the power recruitment reads carries it there,
    // and it depends on the frame's phases (the restoration over the
    // low-delay output's two hops is another number). Without smearing
    // there is nothing to restore.
    double squareRootHannRestore = 1.0;
    if (lowDelay() && smears_) {
        for (std::size_t i = 0; i < n; ++i) time[i] = work.raw[i] * window_[i];
        fftw_execute_dft_r2c(plans_->forward, time, spectrum);
        squareRootHannRestore = aidAndSmear(work, aidGains, window_);
    }
    for (std::size_t i = 0; i < n; ++i) time[i] = work.raw[i] * analysis[i];
    fftw_execute_dft_r2c(plans_->forward, time, spectrum);
    const double restore = aidAndSmear(work, aidGains, synthesis);
    const double levelScale =
        lowDelay() ? (squareRootHannRestore * squareRootHannRestore) / (restore * restore) : 1.0;

    prefix[0] = 0.0;
    for (std::size_t k = 0; k < bins; ++k) prefix[k + 1] = prefix[k] + power[k];
    for (std::size_t k = 0; k < bins; ++k) {
        if (expansion_[k] == 1.0) {
            gain[k] = 1.0;
            continue;
        }
        double meanSquare = (prefix[bandHi_[k]] - prefix[bandLo_[k]]) * toMeanSquare * bandScale_[k];
        if (lowDelay()) meanSquare *= levelScale;
        const double level = std::max(calibration.dbSplOfPower(meanSquare), -200.0);
        // Moore & Glasberg (1993): L' = 100 + N (L - 100), a gain of (N - 1)(L - 100) dB.
        gain[k] = level < kRecruitmentTopDbSpl
                      ? std::pow(10.0, (expansion_[k] - 1.0) * (level - kRecruitmentTopDbSpl) / 20.0)
                      : 1.0;
    }
    for (std::size_t k = 0; k < bins; ++k) {
        spectrum[k][0] *= gain[k] * inverseScale;
        spectrum[k][1] *= gain[k] * inverseScale;
    }
    fftw_execute_dft_c2r(plans_->backward, spectrum, time);
    for (std::size_t i = 0; i < n; ++i) time[i] *= synthesis[i];
    return time;
}

Signal HearingLossSimulator::process(const Signal& sound, const LevelCalibration& calibration) const {
    if (sound.rate() != rate_) throw std::invalid_argument("HearingLossSimulator: sound is not at the simulator's rate");
    if (lowDelay()) throw std::logic_error("HearingLossSimulator: low-delay frames are for streaming only");
    const std::size_t n = frameLength_;
    const std::size_t hop = n / 2;
    const std::size_t length = sound.length();
    // Half a frame of zeros before the sound, so that every sample lies in two
    // frames whose squared windows add to one.
    const std::size_t frames = (length + hop - 1) / hop + 1;
    std::vector<double> out((frames + 1) * hop, 0.0);
    const WorkspacePtr work = makeWorkspace();

    for (std::size_t f = 0; f < frames; ++f) {
        // Frame f covers padded samples [f hop, f hop + n); the sound starts at `hop`.
        const std::ptrdiff_t start = static_cast<std::ptrdiff_t>(f * hop) - static_cast<std::ptrdiff_t>(hop);
        for (std::size_t i = 0; i < n; ++i) {
            const std::ptrdiff_t s = start + static_cast<std::ptrdiff_t>(i);
            frameInput(*work)[i] = (s >= 0 && s < static_cast<std::ptrdiff_t>(length)) ? sound[s] : 0.0;
        }
        const double* y = frame(*work, calibration, nullptr);
        if (!y) continue;
        double* o = out.data() + f * hop;
        for (std::size_t i = 0; i < n; ++i) o[i] += y[i];
    }

    Signal result(static_cast<std::uint32_t>(length), rate_);
    for (std::size_t i = 0; i < length; ++i) result[i] = out[i + hop];
    return result;
}

}  // namespace phonara
