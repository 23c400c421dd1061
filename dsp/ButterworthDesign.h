#pragma once
// Butterworth coefficient design (numerator b, denominator a with a[0] = 1),
// kept apart from the filter objects that apply them.

#include <cstdint>
#include <vector>

namespace phonara::butterworth {

struct Coefficients {
    std::vector<double> b;
    std::vector<double> a;
};

// Order 1..4; rate and cutoff in Hz.
Coefficients lowPass(int order, std::uint32_t rate, double cutoff);
// Prototype order 1..3; rate and edges in Hz. An upper edge above 0.4995 x
// rate (where the design turns unstable) is designed at 0.4995 x rate. An
// empty band (low >= high) gives b = 0, a = [1, 0, ...].
Coefficients bandPass(int order, std::uint32_t rate, double low, double high);

}  // namespace phonara::butterworth
