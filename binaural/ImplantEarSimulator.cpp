// SPDX-License-Identifier: GPL-3.0-or-later
#include "binaural/ImplantEarSimulator.h"

#include "dsp/ButterworthLowPass.h"
#include "hearing/HearingLossSimulator.h"

#include <cmath>
#include <numbers>

namespace phonara {

namespace {

std::optional<ChannelLayout> layoutOf(const std::optional<ImplantMap>& map, const SimParams& params) {
    if (!map) return std::nullopt;
    return map->layout(params);
}

// Each analysis channel's electrode: the map's active contacts in order, or
// the parameters' channels one to one.
std::vector<ElectrodeLevels> levelsOf(const std::optional<ImplantMap>& map, std::uint32_t channels) {
    std::vector<ElectrodeLevels> levels(channels, ElectrodeLevels{ImplantMap::kDefaultThresholdDb, 0.0});
    if (!map || map->fromParameters) return levels;
    const std::vector<int> active = map->activeContacts();
    for (std::uint32_t i = 0; i < channels && i < active.size(); ++i) {
        const auto contact = static_cast<std::size_t>(active[i] - 1);
        if (!map->thresholdLevelsDb.empty()) levels[i].threshold = map->thresholdLevelsDb[contact];
        if (!map->comfortLevelsDb.empty()) levels[i].comfort = map->comfortLevelsDb[contact];
    }
    return levels;
}

// The ratio of output to input digital units for a sound kept at its level.
double levelGain(const LevelCalibration& input, const LevelCalibration& output) {
    return std::pow(10.0, (input.unitRmsDbSpl() - output.unitRmsDbSpl()) / 20.0);
}

}  // namespace

ImplantEarSimulator::ImplantEarSimulator(const SimParams& params, std::uint32_t rate, Settings settings)
    : params_(params),
      rate_(rate),
      settings_(std::move(settings)),
      layout_(layoutOf(settings_.map, params_)),
      analysis_(params_, rate, layout_ ? &*layout_ : nullptr),
      synthesis_(params_, rate, layout_ ? &*layout_ : nullptr),
      growth_(settings_.growth),
      levels_(levelsOf(settings_.map, analysis_.channelCount())),
      // Levels are RMS levels. The Hilbert envelope of a band's sinusoid is
      // its amplitude A, whose RMS is A / sqrt(2); the rectifier's low-passed
      // full-wave rectification gives its mean, 2 A / pi.
      envelopeToRms_(params.envelopeDetection.get() == 0 ? 1.0 / std::numbers::sqrt2
                                                          : std::numbers::pi / (2.0 * std::numbers::sqrt2)) {}

double ImplantEarSimulator::channelAmplitude(double envelope, std::uint32_t channel, const LevelCalibration& input,
                                             const LevelCalibration& output) const {
    if (!(envelope > 0.0)) return 0.0;
    const double level = input.dbSpl(envelope * envelopeToRms_);
    const std::optional<double> current = growth_.currentLevel(level, levels_.at(channel));
    if (!current) return 0.0;
    const double amplitude = output.rmsAt(kComfortDbSpl + *current) * std::numbers::sqrt2;
    const double overSaturation = level - settings_.growth.saturationDbSpl;
    if (overSaturation < 0.0) return amplitude;
    return amplitude * (1.0 + kAboveComfortRise * (1.0 - std::pow(10.0, -overSaturation / 20.0)));
}

Signal ImplantEarSimulator::process(const Signal& sound, const LevelCalibration& input,
                                    const LevelCalibration& output, NoiseGenerator& noise) const {
    const Signal compressed = settings_.agc ? FrontEndCompressor(*settings_.agc).process(sound, input) : Signal();
    const Signal& heard = settings_.agc ? compressed : sound;
    SignalBank bank = analysis_.process(heard);

    // Envelopes to the currents' amplitudes; the power they stand for sets
    // the result's level (the synthesis scales its sum to a fixed peak).
    double targetEnergy = 0.0;
    for (std::uint32_t c = 0; c < bank.count(); ++c) {
        Signal& envelope = bank.channel(c);
        for (std::uint32_t t = 0; t < envelope.length(); ++t) {
            const double a = channelAmplitude(envelope[t], c, input, output);
            envelope[t] = a;
            targetEnergy += a * a / 2.0;
        }
    }
    // No acoustic part here: EAS is added below at its own level.
    const Signal silence(sound.length(), sound.rate());
    Signal result = synthesis_.process(bank, silence, noise);
    const double energy = result.energy();
    const double scale = energy > 0.0 ? std::sqrt(targetEnergy / energy) : 0.0;
    for (std::uint32_t t = 0; t < result.length(); ++t) result[t] *= scale;

    if (params_.eas.get()) {
        Signal acoustic = ButterworthLowPass(2, rate_, params_.cutoff_freq.get()).process(sound);
        if (settings_.residualHearing)
            acoustic = HearingLossSimulator(*settings_.residualHearing, rate_).process(acoustic, input);
        const double gain = levelGain(input, output);
        const std::uint32_t shared = std::min(result.length(), acoustic.length());
        for (std::uint32_t t = 0; t < shared; ++t) result[t] += acoustic[t] * gain;
    }
    return result;
}

}  // namespace phonara
