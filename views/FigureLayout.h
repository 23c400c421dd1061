// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where each picture of a figure goes on a page of a given size, and what a
// point of the page shows (for the window's hover text).
//
// Sizes are in the drawing's units (pixels for an image, points for a vector
// page); `pointScale` is how many units make a typographic point (1 for PDF
// and SVG, 150/72 for a 150 dpi image), so text and lines keep their size in
// print whatever the page's units.
//
// An unprocessed sound: its spectrogram with its colour legend. A processed
// sound: on the left its source's spectrogram, the electrodogram and its own
// spectrogram, one above the other on one time axis; on the right the colour
// legend and the band map. A stereo result (two ears): its source's
// spectrogram, then the left ear's and the right ear's, with the legend; a
// stereo sound without a source (mixed with noise) its ears alone.

#include "views/SoundViews.h"

#include <optional>
#include <string>
#include <vector>

namespace phonara {

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// A span of the sound, in seconds (end > begin).
struct TimeSpan {
    double begin = 0.0;
    double end = 1.0;
};

// OwnSpectrogram is a stereo result's left ear, RightSpectrogram its right ear.
enum class PanelKind { SourceSpectrogram, Electrodogram, OwnSpectrogram, Legend, BandMap, RightSpectrogram };

struct Panel {
    PanelKind kind;
    Rect plot;  // the data area, axes drawn around it
};

struct FigureLayout {
    double width = 0, height = 0, pointScale = 1;
    TimeSpan span;
    std::vector<Panel> panels;

    // `span` is clamped to a non-empty interval.
    static FigureLayout arrange(const SoundViews& views, double width, double height, double pointScale,
                                TimeSpan span);

    const Panel* panel(PanelKind kind) const;
    const Panel* panelAt(double x, double y) const;
    // The time (s) at horizontal position x of the time-axis panels.
    double timeAt(double x) const;
    // The horizontal position of time `seconds` on the time-axis panels, or
    // nothing outside the span shown.
    std::optional<double> xAt(double seconds) const;
    // What lies under (x, y), in French for a status bar ("" outside the pictures).
    std::string describe(const SoundViews& views, double x, double y) const;
};

// The frequency range of a band map's axis, Hz.
void bandMapRange(const BandMap& map, double& lo, double& hi);

}  // namespace phonara
