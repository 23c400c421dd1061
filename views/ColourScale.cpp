// SPDX-License-Identifier: GPL-3.0-or-later
#include "views/ColourScale.h"

#include <algorithm>
#include <cmath>

namespace phonara {

namespace {

struct Stop {
    double at;
    double r, g, b;
};

// A blue-green-yellow ramp of steadily rising lightness, so that level reads
// the same in colour and in grey.
constexpr Stop kSpectral[] = {
    {0.00, 0.050, 0.030, 0.180}, {0.20, 0.230, 0.120, 0.450}, {0.40, 0.130, 0.370, 0.560},
    {0.60, 0.120, 0.590, 0.540}, {0.80, 0.470, 0.800, 0.310}, {1.00, 0.990, 0.910, 0.150},
};
constexpr Stop kGrey[] = {{0.0, 1.0, 1.0, 1.0}, {1.0, 0.0, 0.0, 0.0}};

template <std::size_t N>
Rgb interpolate(const Stop (&stops)[N], double x) {
    std::size_t i = 1;
    while (i + 1 < N && stops[i].at < x) ++i;
    const Stop& a = stops[i - 1];
    const Stop& b = stops[i];
    const double u = std::clamp((x - a.at) / (b.at - a.at), 0.0, 1.0);
    auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {byte(a.r + u * (b.r - a.r)), byte(a.g + u * (b.g - a.g)), byte(a.b + u * (b.b - a.b))};
}

}  // namespace

ColourScale::ColourScale(double topDb, double rangeDb, Palette palette)
    : top_(topDb), range_(rangeDb > 0.0 ? rangeDb : 1.0), palette_(palette) {
    for (int i = 0; i < kSteps; ++i) {
        const double x = static_cast<double>(i) / (kSteps - 1);
        table_[i] = palette == Palette::Grey ? interpolate(kGrey, x) : interpolate(kSpectral, x);
    }
}

double ColourScale::position(double db) const {
    if (!(db == db)) return 0.0;  // NaN reads as silence
    return std::clamp((db - bottomDb()) / range_, 0.0, 1.0);
}

int ColourScale::index(double db) const {
    return static_cast<int>(position(db) * (kSteps - 1) + 0.5);
}

}  // namespace phonara
