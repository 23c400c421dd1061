// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/FigureLayout.h"

#include "i18n/Translate.h"
#include "views/AxisTicks.h"

#include <algorithm>
#include <cmath>

namespace phonara {

namespace {

// Margins in points around the plots: room for tick labels and axis titles.
constexpr double kLeft = 74, kRight = 12, kTop = 38, kBottom = 40, kGap = 22;
constexpr double kLegendWidth = 12, kLegendRoom = 50;

double channelAt(const Rect& plot, std::uint32_t channels, double y) {
    // Channel 0 at the bottom.
    return (plot.y + plot.h - y) / plot.h * channels;
}

// "Canal 3 : analyse 450–620 Hz, électrode 5, place 900 Hz (décalage
// +0,85 oct.)": what channel k takes in and where it is heard.
std::string channelText(const BandMap& b, std::uint32_t k) {
    std::string text = formatText(translate("Canal %u : analyse %s–%s Hz"), static_cast<unsigned>(k + 1),
                                  figureNumber(b.analysis.low[k], 0).c_str(), figureNumber(b.analysis.high[k], 0).c_str());
    if (k < b.electrodes.size()) text += formatText(translate(", électrode %d"), b.electrodes[k]);
    if (b.hasMap() && k < b.place.size())
        text += formatText(translate(", place %s Hz (décalage %s)"), figureNumber(b.place[k], 0).c_str(),
                           signedOctaves(b.mismatchOctaves(k)).c_str());
    else if (b.shifted && k < b.synthesis.count())
        text += formatText(translate(", synthèse %s Hz"), figureNumber(b.synthesis.centre[k], 0).c_str());
    return text;
}

}  // namespace

void bandMapRange(const BandMap& map, double& lo, double& hi) {
    lo = 10000.0;
    hi = 100.0;
    for (const BandLayout* layout : {&map.analysis, &map.synthesis})
        for (std::uint32_t k = 0; k < layout->count(); ++k) {
            if (layout->low[k] > 0) lo = std::min(lo, layout->low[k]);
            hi = std::max(hi, layout->high[k]);
        }
    if (map.eas) lo = std::min(lo, map.acousticTop);
    lo = std::clamp(std::pow(10.0, std::floor(std::log10(std::max(lo, 10.0)) * 2.0) / 2.0), 10.0, 1000.0);
    hi = std::max(hi, 10000.0);
}

FigureLayout FigureLayout::arrange(const SoundViews& views, double width, double height, double pointScale,
                                   TimeSpan span) {
    FigureLayout layout;
    layout.width = width;
    layout.height = height;
    layout.pointScale = pointScale > 0 ? pointScale : 1;
    if (!(span.end > span.begin)) span.end = span.begin + 1e-3;
    layout.span = span;
    const double u = layout.pointScale;

    const double top = kTop * u;
    const double bottom = std::max(top + 1.0, height - kBottom * u);
    const double left = kLeft * u;
    double right = width - kRight * u;
    if (views.processed()) {
        const double mapWidth = std::clamp(width * 0.17, 90 * u, 220 * u);
        layout.panels.push_back({PanelKind::BandMap, {right - mapWidth, top, mapWidth, bottom - top}});
        right -= mapWidth + 62 * u;  // the map's frequency labels and title
    }
    const Rect legend{right - kLegendRoom * u, top, kLegendWidth * u, bottom - top};
    layout.panels.push_back({PanelKind::Legend, legend});
    right = legend.x - 14 * u;
    const double plotWidth = std::max(1.0, right - left);

    if (views.stereo()) {
        const int rows = views.source ? 3 : 2;
        const double each = std::max(1.0, (bottom - top - (rows - 1) * kGap * u) / rows);
        double y = top;
        if (views.source) {
            layout.panels.push_back({PanelKind::SourceSpectrogram, {left, y, plotWidth, each}});
            y += each + kGap * u;
        }
        layout.panels.push_back({PanelKind::OwnSpectrogram, {left, y, plotWidth, each}});
        layout.panels.push_back({PanelKind::RightSpectrogram, {left, y + each + kGap * u, plotWidth, each}});
        return layout;
    }
    if (!views.processed()) {
        layout.panels.push_back({PanelKind::OwnSpectrogram, {left, top, plotWidth, bottom - top}});
        return layout;
    }
    const double each = std::max(1.0, (bottom - top - 2 * kGap * u) / 3.0);
    layout.panels.push_back({PanelKind::SourceSpectrogram, {left, top, plotWidth, each}});
    layout.panels.push_back({PanelKind::Electrodogram, {left, top + each + kGap * u, plotWidth, each}});
    layout.panels.push_back({PanelKind::OwnSpectrogram, {left, top + 2 * (each + kGap * u), plotWidth, each}});
    return layout;
}

const Panel* FigureLayout::panel(PanelKind kind) const {
    for (const Panel& p : panels)
        if (p.kind == kind) return &p;
    return nullptr;
}

const Panel* FigureLayout::panelAt(double x, double y) const {
    for (const Panel& p : panels)
        if (p.plot.contains(x, y)) return &p;
    return nullptr;
}

double FigureLayout::timeAt(double x) const {
    const Panel* p = panel(PanelKind::OwnSpectrogram);
    if (!p || p->plot.w <= 0) return span.begin;
    return span.begin + (x - p->plot.x) / p->plot.w * (span.end - span.begin);
}

std::optional<double> FigureLayout::xAt(double seconds) const {
    const Panel* p = panel(PanelKind::OwnSpectrogram);
    if (!p || p->plot.w <= 0 || !(seconds >= span.begin && seconds <= span.end)) return std::nullopt;
    return p->plot.x + (seconds - span.begin) / (span.end - span.begin) * p->plot.w;
}

std::string FigureLayout::describe(const SoundViews& views, double x, double y) const {
    const Panel* p = panelAt(x, y);
    if (!p) return "";
    const std::string time = formatText(translate("Temps : %s s"), figureNumber(timeAt(x), 3).c_str());
    switch (p->kind) {
    case PanelKind::SourceSpectrogram:
    case PanelKind::OwnSpectrogram:
    case PanelKind::RightSpectrogram: {
        const Spectrogram* s = p->kind == PanelKind::OwnSpectrogram    ? views.own.get()
                               : p->kind == PanelKind::RightSpectrogram ? views.right.get()
                                                                       : views.source.get();
        const double top = s && s->maxFrequency() > 0 ? s->maxFrequency() : 10000.0;
        const double hz = (p->plot.y + p->plot.h - y) / p->plot.h * top;
        std::string text = time + "   " + formatText(translate("Fréquence : %s Hz"), figureNumber(hz, 0).c_str());
        if (s && s->frameCount() > 0) {
            const double t = timeAt(x);
            const auto frame = static_cast<std::size_t>(std::clamp(
                std::round(t * s->rate() / static_cast<double>(s->hop())), 0.0, static_cast<double>(s->frameCount() - 1)));
            text += "   " + formatText(translate("Niveau : %s dB"), figureNumber(s->frame(frame)[s->binAt(hz)], 0).c_str());
        }
        return text;
    }
    case PanelKind::Electrodogram: {
        if (!views.bands) return time;
        const std::uint32_t m = views.bands->analysis.count();
        if (m == 0) return time;
        const auto k = static_cast<std::uint32_t>(std::clamp(channelAt(p->plot, m, y), 0.0, m - 1.0));
        std::string text = time + "   " + channelText(*views.bands, k);
        // The level under the pointer (one pixel's worth of time), relative
        // to the run's largest, as the drawing shows it.
        if (const Electrodogram* e = views.electrodogram.get(); e && k < e->channelCount() && e->peak() > 0) {
            const double pixel = (span.end - span.begin) / std::max(p->plot.w, 1.0);
            const double t = timeAt(x);
            const std::vector<float> at = e->columnPeaks(t - pixel / 2, t + pixel / 2, 1);
            const double value = k < at.size() ? at[k] : 0.0;
            text += value >= e->drawnFloor() && value > 0
                        ? "   " + formatText(translate("Niveau : %s dB du maximum"),
                                             figureNumber(20 * std::log10(value / e->peak()), 0).c_str())
                        : "   " + std::string(translate("Niveau : aucune stimulation"));
        }
        return text;
    }
    case PanelKind::BandMap: {
        if (!views.bands) return "";
        double lo, hi;
        bandMapRange(*views.bands, lo, hi);
        const double hz = std::exp(std::log(lo) + (p->plot.y + p->plot.h - y) / p->plot.h * (std::log(hi) - std::log(lo)));
        std::string text = formatText(translate("Fréquence : %s Hz"), figureNumber(hz, 0).c_str());
        // The channel whose analysis band holds it.
        const BandMap& b = *views.bands;
        for (std::uint32_t k = 0; k < b.analysis.count(); ++k)
            if (hz >= b.analysis.low[k] && hz < b.analysis.high[k]) return text + "   " + channelText(b, k);
        return text;
    }
    case PanelKind::Legend:
        return "";
    }
    return "";
}

}  // namespace phonara
