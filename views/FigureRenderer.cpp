// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/FigureRenderer.h"

#include "i18n/Translate.h"
#include "views/AxisTicks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace phonara {

namespace {

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

enum class Align { Start, Centre, End };

// Text at (x, y): horizontally aligned by `h`, vertically centred on y when
// `middle`, else y is the baseline. `angle` in radians (counter-clockwise
// turns negative, as cairo's y axis points down).
void text(cairo_t* cr, const std::string& s, double x, double y, Align h, bool middle, double angle = 0.0) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, angle);
    double dx = -e.x_bearing;
    if (h == Align::Centre) dx -= e.width / 2;
    if (h == Align::End) dx -= e.width;
    const double dy = middle ? -(e.y_bearing + e.height / 2) : 0.0;
    cairo_move_to(cr, dx, dy);
    cairo_show_text(cr, s.c_str());
    cairo_restore(cr);
}

void font(cairo_t* cr, double points, double u, bool bold = false) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, points * u);
}

void grey(cairo_t* cr, double level) { cairo_set_source_rgb(cr, level, level, level); }

void frameRect(cairo_t* cr, const Rect& r, double u) {
    grey(cr, 0.25);
    cairo_set_line_width(cr, 0.6 * u);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_stroke(cr);
}

double xOf(const Rect& r, TimeSpan span, double t) { return r.x + (t - span.begin) / (span.end - span.begin) * r.w; }

void timeTicks(cairo_t* cr, const Rect& r, TimeSpan span, double u, bool labels) {
    const auto ticks = linearTicks(span.begin, span.end, std::max(2, static_cast<int>(r.w / (70 * u))));
    grey(cr, 0.25);
    cairo_set_line_width(cr, 0.6 * u);
    for (const Tick& t : ticks) {
        const double x = xOf(r, span, t.value);
        cairo_move_to(cr, x, r.y + r.h);
        cairo_line_to(cr, x, r.y + r.h + 3 * u);
    }
    cairo_stroke(cr);
    if (!labels) return;
    font(cr, 8, u);
    grey(cr, 0.1);
    for (const Tick& t : ticks) text(cr, t.label, xOf(r, span, t.value), r.y + r.h + 13 * u, Align::Centre, false);
    font(cr, 9, u);
    text(cr, translate("Temps (s)"), r.x + r.w / 2, r.y + r.h + 28 * u, Align::Centre, false);
}

// A tick on the left axis at height y, with its label.
void leftTick(cairo_t* cr, const Rect& r, double y, const std::string& label, double u) {
    grey(cr, 0.25);
    cairo_move_to(cr, r.x - 3 * u, y);
    cairo_line_to(cr, r.x, y);
    cairo_stroke(cr);
    grey(cr, 0.1);
    text(cr, label, r.x - 5 * u, y, Align::End, true);
}

void caption(cairo_t* cr, const Rect& r, const std::string& s, double u) {
    font(cr, 9, u, true);
    grey(cr, 0.1);
    text(cr, s, r.x, r.y - 6 * u, Align::Start, false);
}

void verticalTitle(cairo_t* cr, const Rect& r, const std::string& s, double x, double u) {
    font(cr, 9, u);
    grey(cr, 0.1);
    text(cr, s, x, r.y + r.h / 2, Align::Centre, true, -std::numbers::pi / 2);
    (void)u;
}

void drawSpectrogram(cairo_t* cr, const Spectrogram* s, const Rect& r, const FigureLayout& layout,
                     const FigureStyle& style, const std::string& title, bool timeLabels) {
    const double u = layout.pointScale;
    caption(cr, r, title, u);
    if (s && s->frameCount() > 0) {
        const int w = std::max(1, static_cast<int>(std::lround(r.w * style.rasterScale)));
        const int h = std::max(1, static_cast<int>(std::lround(r.h * style.rasterScale)));
        std::vector<std::uint32_t> pixels = spectrogramPixels(*s, layout.span, w, h, style.colours);
        SurfacePtr image(cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                             CAIRO_FORMAT_RGB24, w, h, w * 4),
                         &cairo_surface_destroy);
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        cairo_clip(cr);
        cairo_translate(cr, r.x, r.y);
        cairo_scale(cr, r.w / w, r.h / h);
        cairo_set_source_surface(cr, image.get(), 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        // The surface must be done with the pixels before they go.
        cairo_surface_finish(image.get());
    } else {
        grey(cr, 0.94);
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        cairo_fill(cr);
    }
    frameRect(cr, r, u);
    const double top = s && s->maxFrequency() > 0 ? s->maxFrequency() : 10000.0;
    const auto ticks = linearTicks(0.0, top / 1000.0, std::max(2, static_cast<int>(r.h / (28 * u))));
    font(cr, 8, u);
    for (const Tick& t : ticks) {
        const double y = r.y + r.h - t.value * 1000.0 / top * r.h;
        leftTick(cr, r, y, t.label, u);
    }
    verticalTitle(cr, r, translate("Fréquence (kHz)"), r.x - 44 * u, u);
    timeTicks(cr, r, layout.span, u, timeLabels);
}

std::string bandLabel(const BandMap& map, std::uint32_t k) {
    std::string label = figureNumber(map.analysis.centre[k], 0);
    if (map.shifted && k < map.synthesis.count()) label += " → " + figureNumber(map.synthesis.centre[k], 0);
    return label;
}

void drawElectrodogram(cairo_t* cr, const SoundViews& views, const Rect& r, const FigureLayout& layout,
                       const FigureStyle& style) {
    const double u = layout.pointScale;
    caption(cr, r, translate("Électrodogramme (n-of-m ; rien sous -40 dB du maximum)"), u);
    const Electrodogram& e = *views.electrodogram;
    const std::uint32_t m = e.channelCount();
    grey(cr, 0.985);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
    if (m > 0) {
        const double rowH = r.h / m;
        grey(cr, 0.85);
        cairo_set_line_width(cr, 0.4 * u);
        for (std::uint32_t k = 1; k < m; ++k) {
            cairo_move_to(cr, r.x, r.y + k * rowH);
            cairo_line_to(cr, r.x + r.w, r.y + k * rowH);
        }
        cairo_stroke(cr);

        const auto columns = static_cast<std::size_t>(std::max(1L, std::lround(r.w * style.rasterScale)));
        const std::vector<float> peaks = e.columnPeaks(layout.span.begin, layout.span.end, columns);
        const double scale = e.peak() > 0 ? 0.88 * rowH / e.peak() : 0.0;
        const auto floor = static_cast<float>(e.drawnFloor());
        const double step = r.w / static_cast<double>(columns);
        cairo_save(cr);
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        cairo_clip(cr);
        cairo_set_source_rgb(cr, 0.07, 0.20, 0.55);
        cairo_set_line_width(cr, std::max(step, 0.35 * u));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        // One mark per column: crisp without antialiasing, and much cheaper
        // to fill for a minute of sound.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        for (std::uint32_t k = 0; k < m; ++k) {
            const double base = r.y + r.h - k * rowH;  // channel 0 at the bottom
            const float* row = peaks.data() + static_cast<std::size_t>(k) * columns;
            for (std::size_t c = 0; c < columns; ++c) {
                if (!(row[c] > 0.0f) || row[c] < floor) continue;
                const double x = r.x + (static_cast<double>(c) + 0.5) * step;
                cairo_move_to(cr, x, base);
                cairo_line_to(cr, x, base - std::max(row[c] * scale, 0.5 * u));
            }
        }
        cairo_stroke(cr);
        cairo_restore(cr);

        // Row labels: the analysis band's centre (and the synthesis band's
        // under a frequency shift), thinned out when the rows are too close.
        if (views.bands && views.bands->analysis.count() == m) {
            font(cr, 7, u);
            grey(cr, 0.1);
            const std::uint32_t every = std::max(1u, static_cast<std::uint32_t>(std::ceil(9 * u / rowH)));
            for (std::uint32_t k = 0; k < m; k += every)
                text(cr, bandLabel(*views.bands, k), r.x - 4 * u, r.y + r.h - (k + 0.5) * rowH, Align::End, true);
        }
    }
    frameRect(cr, r, u);
    const bool shifted = views.bands && views.bands->shifted;
    verticalTitle(cr, r, shifted ? translate("Canal : analyse → synthèse (Hz)") : translate("Canal : bande d'analyse (Hz)"),
                  r.x - (shifted ? 66 : 44) * u, u);
    timeTicks(cr, r, layout.span, u, false);
}

void drawLegend(cairo_t* cr, const Rect& r, const FigureLayout& layout, const ColourScale& colours) {
    const double u = layout.pointScale;
    const int steps = std::max(2, static_cast<int>(r.h));
    for (int i = 0; i < steps; ++i) {
        const double db = colours.bottomDb() + colours.rangeDb() * (i + 0.5) / steps;
        const Rgb c = colours.colour(db);
        cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
        const double y0 = r.y + r.h - r.h * (i + 1) / steps;
        cairo_rectangle(cr, r.x, y0, r.w, r.h / steps + 0.5);
        cairo_fill(cr);
    }
    frameRect(cr, r, u);
    font(cr, 8, u);
    for (const Tick& t : linearTicks(colours.bottomDb(), colours.topDb(), 4)) {
        const double y = r.y + r.h - colours.position(t.value) * r.h;
        grey(cr, 0.25);
        cairo_move_to(cr, r.x + r.w, y);
        cairo_line_to(cr, r.x + r.w + 3 * u, y);
        cairo_stroke(cr);
        grey(cr, 0.1);
        text(cr, t.label, r.x + r.w + 5 * u, y, Align::Start, true);
    }
    font(cr, 9, u);
    text(cr, translate("Niveau (dB)"), r.x + r.w + 30 * u, r.y + r.h / 2, Align::Centre, true, std::numbers::pi / 2);
}

void drawBandMap(cairo_t* cr, const BandMap& map, const Rect& r, const FigureLayout& layout) {
    const double u = layout.pointScale;
    caption(cr, r, map.hasMap() ? translate("Bandes de la carte") : translate("Bandes"), u);
    double lo, hi;
    bandMapRange(map, lo, hi);
    auto yOf = [&](double hz) {
        const double v = (std::log(std::clamp(hz, lo, hi)) - std::log(lo)) / (std::log(hi) - std::log(lo));
        return r.y + r.h - v * r.h;
    };
    grey(cr, 0.985);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
    const double colW = r.w * 0.3;
    const double ax = r.x + r.w * 0.08;
    const double sx = r.x + r.w * 0.92 - colW;
    if (map.eas && map.acousticTop > lo) {
        cairo_set_source_rgb(cr, 0.98, 0.86, 0.62);
        cairo_rectangle(cr, r.x, yOf(map.acousticTop), r.w, yOf(lo) - yOf(map.acousticTop));
        cairo_fill(cr);
    }
    auto bands = [&](const BandLayout& b, double x, double red, double green, double blue) {
        for (std::uint32_t k = 0; k < b.count(); ++k) {
            if (!(b.high[k] > b.low[k])) continue;
            const double shade = k % 2 ? 0.75 : 1.0;
            cairo_set_source_rgb(cr, red * shade, green * shade, blue * shade);
            cairo_rectangle(cr, x, yOf(b.high[k]), colW, yOf(b.low[k]) - yOf(b.high[k]));
            cairo_fill_preserve(cr);
            grey(cr, 1.0);
            cairo_set_line_width(cr, 0.4 * u);
            cairo_stroke(cr);
        }
    };
    bands(map.analysis, ax, 0.35, 0.55, 0.85);
    bands(map.synthesis, sx, 0.35, 0.72, 0.45);
    if (map.eas && map.acousticTop > lo) {
        // Below the analysis bands: what the listener hears unprocessed.
        font(cr, 7, u);
        cairo_set_source_rgb(cr, 0.45, 0.25, 0.0);
        text(cr, translate("Acoustique"), ax + colW / 2, (yOf(map.acousticTop) + yOf(lo)) / 2, Align::Centre, true,
             -std::numbers::pi / 2);
    }
    // Each channel from where it listens to where it is heard; with a map,
    // to its place frequency, coloured by the mismatch.
    cairo_set_line_width(cr, (map.hasMap() ? 0.9 : 0.5) * u);
    double mismatchSum = 0.0;
    std::uint32_t mismatchCount = 0;
    for (std::uint32_t k = 0; k < std::min(map.analysis.count(), map.synthesis.count()); ++k) {
        if (!(map.analysis.high[k] > map.analysis.low[k])) continue;
        if (map.hasMap()) {
            const Rgb c = BandMap::mismatchColour(map.mismatchOctaves(k));
            cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
            cairo_move_to(cr, ax + colW, yOf(std::sqrt(map.analysis.low[k] * map.analysis.high[k])));
            cairo_line_to(cr, sx, yOf(map.place[k]));
            cairo_stroke(cr);
            mismatchSum += map.mismatchOctaves(k);
            ++mismatchCount;
        } else {
            grey(cr, 0.3);
            cairo_move_to(cr, ax + colW, yOf(map.analysis.centre[k]));
            cairo_line_to(cr, sx, yOf(map.synthesis.centre[k]));
            cairo_stroke(cr);
        }
    }
    frameRect(cr, r, u);
    font(cr, 8, u);
    for (const Tick& t : logTicks(lo, hi, static_cast<int>(r.h / (12 * u)))) {
        const double y = yOf(t.value);
        leftTick(cr, r, y, t.label, u);
    }
    font(cr, 8, u);
    text(cr, translate("Analyse"), ax + colW / 2, r.y + r.h + 12 * u, Align::Centre, false);
    text(cr, map.hasMap() ? translate("Place") : translate("Synthèse"), sx + colW / 2, r.y + r.h + 12 * u, Align::Centre, false);
    if (mismatchCount > 0) {
        font(cr, 7, u);
        text(cr, formatText(translate("décalage moyen %s"), signedOctaves(mismatchSum / mismatchCount).c_str()), r.x + r.w / 2,
             r.y + r.h + 24 * u, Align::Centre, false);
    }
    verticalTitle(cr, r, translate("Fréquence (Hz)"), r.x - 44 * u, u);
}

}  // namespace

std::vector<std::uint32_t> spectrogramPixels(const Spectrogram& s, TimeSpan span, int width, int height,
                                             const ColourScale& colours) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0xffffffffu);
    if (s.frameCount() == 0 || s.binCount() == 0 || !(span.end > span.begin)) return pixels;
    const double framesPerSecond = static_cast<double>(s.rate()) / static_cast<double>(s.hop());
    const double binsPerHz = static_cast<double>(s.windowSize()) / static_cast<double>(s.rate());
    const std::size_t bins = s.binCount();

    // The bin range of every row, top row first.
    std::vector<std::size_t> rowFirst(height), rowLast(height);
    for (int y = 0; y < height; ++y) {
        const double hzTop = s.maxFrequency() * (height - y) / height;
        const double hzBottom = s.maxFrequency() * (height - y - 1) / height;
        auto b0 = static_cast<std::size_t>(std::clamp(std::ceil(hzBottom * binsPerHz - 0.5), 0.0, double(bins - 1)));
        auto b1 = static_cast<std::size_t>(std::clamp(std::floor(hzTop * binsPerHz + 0.5), 0.0, double(bins - 1)));
        if (b1 < b0) b1 = b0;  // zoomed in: the nearest bin
        rowFirst[y] = b0;
        rowLast[y] = b1;
    }
    std::vector<float> column(bins);
    const double duration = std::max(s.duration(), s.frameTime(s.frameCount() - 1));
    for (int x = 0; x < width; ++x) {
        const double t0 = span.begin + (span.end - span.begin) * x / width;
        const double t1 = span.begin + (span.end - span.begin) * (x + 1) / width;
        if (t1 <= 0.0 || t0 > duration) continue;  // beyond the sound: left white
        auto f0 = static_cast<std::size_t>(std::clamp(std::ceil(t0 * framesPerSecond - 0.5), 0.0, double(s.frameCount() - 1)));
        auto f1 = static_cast<std::size_t>(std::clamp(std::floor(t1 * framesPerSecond - 0.5), 0.0, double(s.frameCount() - 1)));
        if (f1 < f0) f1 = f0 = static_cast<std::size_t>(std::clamp(std::round((t0 + t1) / 2 * framesPerSecond), 0.0, double(s.frameCount() - 1)));
        std::copy_n(s.frame(f0), bins, column.begin());
        for (std::size_t f = f0 + 1; f <= f1; ++f) {
            const float* levels = s.frame(f);
            for (std::size_t b = 0; b < bins; ++b) column[b] = std::max(column[b], levels[b]);
        }
        for (int y = 0; y < height; ++y) {
            float level = column[rowFirst[y]];
            for (std::size_t b = rowFirst[y] + 1; b <= rowLast[y]; ++b) level = std::max(level, column[b]);
            const Rgb c = colours.colour(level);
            pixels[static_cast<std::size_t>(y) * width + x] =
                0xff000000u | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
        }
    }
    return pixels;
}

void drawFigure(cairo_t* cr, const SoundViews& views, const FigureLayout& layout, const FigureStyle& style) {
    const double u = layout.pointScale;
    cairo_save(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, layout.width, layout.height);
    cairo_fill(cr);

    font(cr, 10, u, true);
    grey(cr, 0.0);
    std::string title = views.name;
    if ((views.processed() || views.stereo()) && !views.sourceName.empty())
        title = formatText(translate("%s (simulé depuis %s)"), views.name.c_str(), views.sourceName.c_str());
    text(cr, title, 10 * u, 14 * u, Align::Start, false);

    for (const Panel& p : layout.panels) {
        switch (p.kind) {
        case PanelKind::SourceSpectrogram:
            drawSpectrogram(cr, views.source.get(), p.plot, layout, style,
                            views.sourceName.empty() ? std::string(translate("Spectrogramme du son d'origine"))
                                                     : formatText(translate("Spectrogramme du son d'origine : %s"),
                                                                  views.sourceName.c_str()),
                            false);
            break;
        case PanelKind::OwnSpectrogram:
            drawSpectrogram(cr, views.own.get(), p.plot, layout, style,
                            views.stereo()      ? translate("Oreille gauche")
                            : views.processed() ? translate("Spectrogramme du son simulé")
                                                : translate("Spectrogramme"),
                            !views.stereo());
            break;
        case PanelKind::RightSpectrogram:
            drawSpectrogram(cr, views.right.get(), p.plot, layout, style, translate("Oreille droite"), true);
            break;
        case PanelKind::Electrodogram:
            if (views.electrodogram) drawElectrodogram(cr, views, p.plot, layout, style);
            break;
        case PanelKind::Legend:
            drawLegend(cr, p.plot, layout, style.colours);
            break;
        case PanelKind::BandMap:
            if (views.bands) drawBandMap(cr, *views.bands, p.plot, layout);
            break;
        }
    }
    cairo_restore(cr);
}

}  // namespace phonara
