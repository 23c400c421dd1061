// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/SoundViews.h"

#include "dsp/OutputDelay.h"
#include "dsp/WorkingRate.h"
#include "metrics/MetricError.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace phonara {

SoundViews SoundViews::ofSound(const std::string& name, const Signal& sound) {
    SoundViews views;
    views.name = name;
    views.duration = sound.rate() ? static_cast<double>(sound.length()) / sound.rate() : 0.0;
    views.own = std::make_shared<const Spectrogram>(Spectrogram::compute(sound));
    return views;
}

SoundViews SoundViews::ofProcessed(const std::string& name, const Signal& sound,
                                   const std::string& sourceName,
                                   std::shared_ptr<const Spectrogram> sourceSpectrogram,
                                   std::shared_ptr<const StimulationPattern> pattern,
                                   const SimParams& params, const ImplantMap* map) {
    SoundViews views = ofSound(name, sound);
    views.sourceName = sourceName;
    views.source = sourceSpectrogram ? std::move(sourceSpectrogram) : std::make_shared<const Spectrogram>();
    views.bands = map ? BandMap::fromMap(params, *map, kWorkingRate) : BandMap::fromParams(params, kWorkingRate);
    if (!pattern) {
        auto empty = std::make_shared<StimulationPattern>();
        empty->channelCount = views.bands->analysis.count();
        empty->workingRate = kWorkingRate;
        pattern = std::move(empty);
    }
    views.electrodogram = std::make_shared<const Electrodogram>(std::move(pattern));
    return views;
}

SoundViews SoundViews::ofStereo(const std::string& name, const Signal& left, const Signal& right,
                                const std::string& sourceName,
                                std::shared_ptr<const Spectrogram> sourceSpectrogram) {
    SoundViews views = ofSound(name, left);
    views.sourceName = sourceName;
    views.source = std::move(sourceSpectrogram);
    views.right = std::make_shared<const Spectrogram>(Spectrogram::compute(right));
    return views;
}

void SoundViews::scoreAgainst(const Signal& source, const Signal& sound, const SimParams& params) {
    scores.reset();
    scoresProblem.clear();
    const auto delay = static_cast<std::size_t>(
        std::lround(outputDelaySeconds(params, kWorkingRate) * sound.rate()));
    const std::size_t shift = std::min<std::size_t>(delay, sound.length());
    const Signal advanced(std::vector<double>(sound.data() + shift, sound.data() + sound.length()), sound.rate());
    try {
        scores = intelligibility::all(source, advanced);
    } catch (const MetricError& e) {
        scoresProblem = e.what();
    }
}

}  // namespace phonara
