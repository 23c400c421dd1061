#include "dsp/ButterworthDesign.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <stdexcept>

namespace phonara::butterworth {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSqrt2 = std::numbers::sqrt2;
// The damping terms of the two quadratic factors of the fourth-order
// Butterworth polynomial: sqrt(2 + sqrt 2) and sqrt(2 - sqrt 2).
constexpr double kB4Outer = 1.8477590650225735;
constexpr double kB4Inner = 0.7653668647301795;
// Highest band-pass upper edge, as a fraction of the rate.
constexpr double kHighestEdge = 0.4995;

using Poly = std::vector<double>;

Poly multiply(const Poly& p, const Poly& q) {
    Poly r(p.size() + q.size() - 1, 0.0);
    for (std::size_t i = 0; i < p.size(); ++i)
        for (std::size_t j = 0; j < q.size(); ++j) r[i + j] += p[i] * q[j];
    return r;
}

// s + 1 under s = K (1 - z^-1) / (1 + z^-1), times (1 + z^-1).
Poly lowPassFirst(double k) { return {k + 1.0, 1.0 - k}; }

// s^2 + c s + 1 under the same map, times (1 + z^-1)^2.
Poly lowPassSecond(double k, double c) {
    return {k * k + c * k + 1.0, 2.0 - 2.0 * k * k, k * k - c * k + 1.0};
}

// A first-order prototype factor after the band-pass substitution
// s -> Q (s + 1/s), times s / Q: s^2 + R s + 1, then mapped.
Poly bandPassFirst(double k, double r) { return lowPassSecond(k, r); }

// A second-order prototype factor s^2 + c s + 1 after the substitution, times
// s^2 / Q^2: s^4 + cR s^3 + (2 + R^2) s^2 + cR s + 1, then mapped.
Poly bandPassSecond(double k, double r, double c) {
    const double k2 = k * k;
    const double k3 = k2 * k;
    const double k4 = k2 * k2;
    const double cr = c * r;
    const double mid = 2.0 + r * r;
    return {
        k4 + cr * k3 + mid * k2 + cr * k + 1.0,
        4.0 - 4.0 * k4 + 2.0 * cr * k - 2.0 * cr * k3,
        6.0 * k4 - 2.0 * mid * k2 + 6.0,
        4.0 - 4.0 * k4 - 2.0 * cr * k + 2.0 * cr * k3,
        k4 - cr * k3 + mid * k2 - cr * k + 1.0,
    };
}

Coefficients finish(const Poly& denominator, const Poly& numerator) {
    const double d = denominator[0];
    Coefficients c;
    c.a.resize(denominator.size());
    c.b.resize(numerator.size());
    c.a[0] = 1.0;
    for (std::size_t i = 1; i < denominator.size(); ++i) c.a[i] = denominator[i] / d;
    for (std::size_t i = 0; i < numerator.size(); ++i) c.b[i] = numerator[i] / d;
    return c;
}

}  // namespace

Coefficients lowPass(int order, std::uint32_t rate, double cutoff) {
    const double k = 1.0 / std::tan(kPi * cutoff / static_cast<double>(rate));
    switch (order) {
    case 1: return finish(lowPassFirst(k), {1.0, 1.0});
    case 2: return finish(lowPassSecond(k, kSqrt2), {1.0, 2.0, 1.0});
    case 3:
        return finish(multiply(lowPassFirst(k), lowPassSecond(k, 1.0)), {1.0, 3.0, 3.0, 1.0});
    case 4:
        return finish(multiply(lowPassSecond(k, kB4Outer), lowPassSecond(k, kB4Inner)),
                      {1.0, 4.0, 6.0, 4.0, 1.0});
    default: throw std::invalid_argument("Butterworth low-pass order must be 1 to 4");
    }
}

Coefficients bandPass(int order, std::uint32_t rate, double low, double high) {
    if (order < 1 || order > 3)
        throw std::invalid_argument("Butterworth band-pass prototype order must be 1 to 3");
    const std::size_t size = 2 * static_cast<std::size_t>(order) + 1;
    const double fs = static_cast<double>(rate);
    // An upper edge at the Nyquist frequency is prewarped to infinity and puts
    // a pole on z = -1; within a few hertz of it the direct-form recursion is
    // already unstable (fMax may be 10000 Hz at 20000 Hz). Such edges are
    // designed at the highest edge that stays stable.
    high = std::min(high, kHighestEdge * fs);
    const double t1 = std::tan(kPi * low / fs);
    const double t2 = std::tan(kPi * high / fs);
    const double centre = std::sqrt(t1 * t2);
    if (!(low < high) || !(t1 > 0.0) || !(t2 > t1) || !std::isfinite(t2)) {
        Coefficients silent{Poly(size, 0.0), Poly(size, 0.0)};
        silent.a[0] = 1.0;
        return silent;
    }
    const double k = 1.0 / centre;
    const double q = centre / (t2 - t1);
    const double r = 1.0 / q;
    Poly denominator;
    Poly shape;  // (1 - z^-2)^N
    switch (order) {
    case 1:
        denominator = bandPassFirst(k, r);
        shape = {1.0, 0.0, -1.0};
        break;
    case 2:
        denominator = bandPassSecond(k, r, kSqrt2);
        shape = {1.0, 0.0, -2.0, 0.0, 1.0};
        break;
    default:
        denominator = multiply(bandPassFirst(k, r), bandPassSecond(k, r, 1.0));
        shape = {1.0, 0.0, -3.0, 0.0, 3.0, 0.0, -1.0};
        break;
    }
    double gain = 1.0;  // (K R)^N
    for (int i = 0; i < order; ++i) gain *= k;
    for (int i = 0; i < order; ++i) gain *= r;
    const double d = denominator[0];
    Coefficients c = finish(denominator, Poly(size, 0.0));
    const double scale = gain / d;
    for (std::size_t i = 0; i < size; ++i) c.b[i] = scale * shape[i];
    return c;
}

}  // namespace phonara::butterworth
