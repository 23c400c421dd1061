// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The picture of listening-test runs: the SNR of each trial against its
// number, a filled dot for a right answer and an open one for a wrong answer,
// a ring around each reversal, and each run's threshold as a dashed line
// named in the legend with its standard deviation. Several runs (of one
// listener, say with 4, 8 and 16 channels) share the axes, each in its colour.
//
// Drawn on a cairo context handed in, like the sound's figure, so the window
// and the PNG, SVG and PDF exports show one drawing.

#include "listening/AdaptiveTrack.h"
#include "views/FigureExport.h"

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

namespace phonara {

struct PlottedRun {
    std::string label;          // the legend's text (UTF-8)
    std::vector<double> snrsDb;  // one per trial given so far
    std::vector<bool> right;
    std::vector<std::size_t> reversals;  // trial indices, from 0
    int plannedTrials = 0;       // the x axis reaches at least this
    std::optional<TrackEstimate> estimate;
};

PlottedRun plottedRun(const AdaptiveTrack& track, std::string label);

// The whole picture on a `width` x `height` page (drawing units), a
// typographic point being `pointScale` units. `title` heads it; no runs
// draws empty axes.
void drawTrackPlot(cairo_t* cr, const std::vector<PlottedRun>& runs, const std::string& title, double width,
                   double height, double pointScale);

// Written as the sound's figures are; a French message in `error` on failure.
bool writeTrackPlot(const std::string& path, FigureFormat format, const std::vector<PlottedRun>& runs,
                    const std::string& title, std::string& error, const FigureSize& size = {1600, 1000, 150.0});

}  // namespace phonara
