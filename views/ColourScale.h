// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Levels in dB to colours: a fixed dynamic range below a top level, mapped
// through a palette. Everything at or below top - range is the palette's first
// colour, everything at or above top its last.

#include <array>
#include <cstdint>

namespace phonara {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

class ColourScale {
public:
    enum class Palette {
        Spectral,  // dark blue through green to yellow, even in lightness
        Grey,      // white (quiet) to black (loud), for printing
    };

    ColourScale(double topDb = 0.0, double rangeDb = 80.0, Palette palette = Palette::Spectral);

    double topDb() const { return top_; }
    double rangeDb() const { return range_; }
    double bottomDb() const { return top_ - range_; }
    Palette palette() const { return palette_; }

    Rgb colour(double db) const { return table_[index(db)]; }
    // The position of `db` in the range: 0 at the bottom, 1 at the top.
    double position(double db) const;

private:
    static constexpr int kSteps = 256;
    int index(double db) const;

    double top_;
    double range_;
    Palette palette_;
    std::array<Rgb, kSteps> table_;
};

}  // namespace phonara
