// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/TrackPlot.h"

#include "i18n/Translate.h"
#include "views/AxisTicks.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace phonara {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Colours told apart in print and by most colour-blind readers (Okabe and Ito).
constexpr std::array<std::array<double, 3>, 6> kColours = {{{0.0, 0.45, 0.70},
                                                            {0.84, 0.37, 0.0},
                                                            {0.0, 0.62, 0.45},
                                                            {0.80, 0.47, 0.65},
                                                            {0.34, 0.71, 0.91},
                                                            {0.90, 0.62, 0.0}}};

void setColour(cairo_t* cr, std::size_t run) {
    const auto& c = kColours[run % kColours.size()];
    cairo_set_source_rgb(cr, c[0], c[1], c[2]);
}

void font(cairo_t* cr, double points, double u, bool bold = false) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, points * u);
}

enum class Align { Start, Centre, End };

void text(cairo_t* cr, const std::string& s, double x, double y, Align h, bool middle = true, double angle = 0.0) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    double dx = -e.x_bearing;
    if (h == Align::Centre) dx -= e.width / 2;
    if (h == Align::End) dx -= e.width;
    cairo_move_to(cr, dx, middle ? -(e.y_bearing + e.height / 2) : 0.0);
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
}

std::string legendText(const PlottedRun& run) {
    std::string out = run.label;
    if (run.estimate) {
        const std::string threshold = formatText(translate("seuil %s dB (ET %s dB)"),
                                                 figureNumber(run.estimate->thresholdDb, 1).c_str(),
                                                 figureNumber(run.estimate->standardDeviationDb, 1).c_str());
        out = out.empty() ? threshold : formatText(translate("%s : %s"), out.c_str(), threshold.c_str());
    }
    return out;
}

}  // namespace

PlottedRun plottedRun(const AdaptiveTrack& track, std::string label) {
    PlottedRun run;
    run.label = std::move(label);
    run.snrsDb = track.snrsDb();
    run.right = track.answers();
    run.reversals = track.reversals();
    run.plannedTrials = track.rule().trials;
    run.estimate = track.estimate();
    return run;
}

void drawTrackPlot(cairo_t* cr, const std::vector<PlottedRun>& runs, const std::string& title, double width,
                   double height, double pointScale) {
    const double u = pointScale;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    // The ranges: every trial and threshold, with a margin, at least 10 dB.
    int trials = 1;
    double lo = INFINITY, hi = -INFINITY;
    for (const PlottedRun& run : runs) {
        trials = std::max({trials, run.plannedTrials, static_cast<int>(run.snrsDb.size())});
        for (const double snr : run.snrsDb) {
            lo = std::min(lo, snr);
            hi = std::max(hi, snr);
        }
        if (run.estimate) {
            lo = std::min(lo, run.estimate->thresholdDb);
            hi = std::max(hi, run.estimate->thresholdDb);
        }
    }
    if (!std::isfinite(lo)) {
        lo = -10.0;
        hi = 5.0;
    }
    lo -= 2.0;
    hi += 2.0;
    if (hi - lo < 10.0) {
        const double middle = (hi + lo) / 2;
        lo = middle - 5.0;
        hi = middle + 5.0;
    }

    const double legendLines = static_cast<double>(std::max<std::size_t>(runs.size(), 1));
    const double left = 62 * u, right = width - 18 * u, top = (26 + 14 * legendLines) * u,
                 bottom = height - 44 * u;
    if (right - left < 20 || bottom - top < 20) return;
    const auto xOf = [&](double trial) { return left + (trial - 0.5) / trials * (right - left); };
    const auto yOf = [&](double snr) { return bottom - (snr - lo) / (hi - lo) * (bottom - top); };

    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    font(cr, 11, u, true);
    text(cr, title, left, 14 * u, Align::Start);

    // Grid and ticks.
    font(cr, 9, u);
    cairo_set_line_width(cr, 0.5 * u);
    for (const Tick& tick : linearTicks(lo, hi, 8)) {
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, left, yOf(tick.value));
        cairo_line_to(cr, right, yOf(tick.value));
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, tick.label, left - 5 * u, yOf(tick.value), Align::End);
    }
    for (const Tick& tick : linearTicks(1, trials, std::min(trials, 12))) {
        if (tick.value < 1 || tick.value != std::floor(tick.value)) continue;
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        text(cr, tick.label, xOf(tick.value), bottom + 10 * u, Align::Centre);
    }
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    text(cr, translate("Essai"), (left + right) / 2, height - 14 * u, Align::Centre);
    text(cr, translate("RSB (dB)"), 16 * u, (top + bottom) / 2, Align::Centre, true, -kPi / 2);
    cairo_set_line_width(cr, 0.8 * u);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_stroke(cr);

    cairo_save(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
    const double radius = 3.6 * u;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const PlottedRun& run = runs[r];
        setColour(cr, r);
        if (run.estimate) {
            const double dashes[] = {6 * u, 4 * u};
            cairo_set_dash(cr, dashes, 2, 0);
            cairo_set_line_width(cr, 1.2 * u);
            cairo_move_to(cr, left, yOf(run.estimate->thresholdDb));
            cairo_line_to(cr, right, yOf(run.estimate->thresholdDb));
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        cairo_set_line_width(cr, 1.4 * u);
        for (std::size_t i = 0; i < run.snrsDb.size(); ++i) {
            const double x = xOf(static_cast<double>(i + 1)), y = yOf(run.snrsDb[i]);
            if (i == 0) cairo_move_to(cr, x, y);
            else cairo_line_to(cr, x, y);
        }
        cairo_stroke(cr);
        for (std::size_t i = 0; i < run.snrsDb.size(); ++i) {
            const double x = xOf(static_cast<double>(i + 1)), y = yOf(run.snrsDb[i]);
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, y, radius, 0, 2 * kPi);
            if (i < run.right.size() && run.right[i]) {
                cairo_fill(cr);
            } else {
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill_preserve(cr);
                setColour(cr, r);
                cairo_stroke(cr);
            }
        }
        cairo_set_line_width(cr, 0.9 * u);
        for (const std::size_t i : run.reversals) {
            if (i >= run.snrsDb.size()) continue;
            cairo_new_sub_path(cr);
            cairo_arc(cr, xOf(static_cast<double>(i + 1)), yOf(run.snrsDb[i]), radius * 2, 0, 2 * kPi);
            cairo_stroke(cr);
        }
    }
    cairo_restore(cr);

    // The legend: one line a run, and what the marks mean.
    font(cr, 9, u);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const double y = 30 * u + 14 * u * static_cast<double>(r);
        setColour(cr, r);
        cairo_set_line_width(cr, 1.4 * u);
        cairo_move_to(cr, left, y);
        cairo_line_to(cr, left + 18 * u, y);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        text(cr, legendText(runs[r]), left + 24 * u, y, Align::Start);
    }
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    text(cr, translate("● juste   ○ faux   ◯ inversion   - - seuil"), right, 14 * u, Align::End);
}

bool writeTrackPlot(const std::string& path, FigureFormat format, const std::vector<PlottedRun>& runs,
                    const std::string& title, std::string& error, const FigureSize& size) {
    return writeDrawing(
        path, format,
        [&](cairo_t* cr, double width, double height, double pointScale) {
            drawTrackPlot(cr, runs, title, width, height, pointScale);
        },
        error, size);
}

}  // namespace phonara
