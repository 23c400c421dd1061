// SPDX-License-Identifier: GPL-3.0-or-later
#include "dsp/ButterworthDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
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
// The largest start-up departure (see startDeparture) a band-pass may have
// and keep its direct form, in units of the input's bound. The default band
// layout's lowest band (300 to 396 Hz) has 10.0; bands of 150 to 250 Hz
// reach 60, and a band ending at the highest edge 40000.
constexpr double kLargestStartDeparture = 12.0;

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

namespace {

// The band-pass's bilinear constants, shared by the direct form, the
// sections and the check between them.
struct BandPassPlan {
    bool empty = true;
    std::size_t size = 0;
    double t1 = 0.0;      // tan(pi low / rate)
    double t2 = 0.0;      // tan(pi high / rate), high limited to the highest edge
    double centre = 0.0;  // sqrt(t1 t2)
    double k = 0.0;
    double r = 0.0;
};

BandPassPlan planBandPass(int order, std::uint32_t rate, double low, double high) {
    if (order < 1 || order > 3)
        throw std::invalid_argument("Butterworth band-pass prototype order must be 1 to 3");
    BandPassPlan plan;
    plan.size = 2 * static_cast<std::size_t>(order) + 1;
    const double fs = static_cast<double>(rate);
    // An upper edge at the Nyquist frequency is prewarped to infinity and puts
    // a pole on z = -1; within a few hertz of it the direct-form recursion is
    // already unstable (fMax may be 10000 Hz at 20000 Hz). Such edges are
    // designed at the highest edge that stays stable.
    high = std::min(high, kHighestEdge * fs);
    plan.t1 = std::tan(kPi * low / fs);
    plan.t2 = std::tan(kPi * high / fs);
    plan.centre = std::sqrt(plan.t1 * plan.t2);
    if (!(low < high) || !(plan.t1 > 0.0) || !(plan.t2 > plan.t1) || !std::isfinite(plan.t2))
        return plan;
    plan.empty = false;
    plan.k = 1.0 / plan.centre;
    const double q = plan.centre / (plan.t2 - plan.t1);
    plan.r = 1.0 / q;
    return plan;
}

// The designed poles in the z-plane, two per section: the analog prototype's
// poles through s -> Q (s + 1/s) and the bilinear map z = (K + s) / (K - s).
std::vector<std::complex<double>> bandPassPoles(int order, const BandPassPlan& plan) {
    using Complex = std::complex<double>;
    std::vector<Complex> poles;
    const auto toZ = [&](Complex s) { return (plan.k + s) / (plan.k - s); };
    for (int i = 0; i < order; ++i) {
        // Prototype poles exp(j pi (2i + N + 1) / 2N); the upper half-plane
        // ones and the real one suffice, the others are their conjugates.
        const double angle = kPi * (2.0 * i + order + 1.0) / (2.0 * order);
        if (std::sin(angle) < -1e-12) continue;
        const Complex p = std::sin(angle) > 1e-12 ? std::polar(1.0, angle) : Complex(-1.0, 0.0);
        // Q (s + 1/s) = p, that is s^2 - (p R) s + 1 = 0.
        const Complex half = p * plan.r / 2.0;
        const Complex root = std::sqrt(half * half - 1.0);
        const Complex sa = half + root;
        const Complex sb = half - root;
        if (p.imag() == 0.0) {
            // Either a conjugate pair or two real poles: one section.
            poles.push_back(toZ(sa));
            poles.push_back(toZ(sb));
        } else {
            poles.push_back(toZ(sa));
            poles.push_back(std::conj(toZ(sa)));
            poles.push_back(toZ(sb));
            poles.push_back(std::conj(toZ(sb)));
        }
    }
    return poles;
}

// |H(e^jw)| of a direct form, summed in extended precision so that the
// check measures the coefficients rather than its own rounding.
long double directMagnitude(const Coefficients& c, double w) {
    using Complex = std::complex<long double>;
    Complex num = 0.0L, den = 0.0L;
    for (std::size_t i = c.a.size(); i-- > 0;) {
        const Complex step = std::polar(1.0L, -static_cast<long double>(w));
        num = num * step + static_cast<long double>(c.b[i]);
        den = den * step + static_cast<long double>(c.a[i]);
    }
    return std::abs(num / den);
}

// All roots of a[0] + a[1] z^-1 + ... (a[0] = 1) strictly inside the circle
// of radius `radius`, by the Schur-Cohn step-down recursion.
bool rootsWithin(const std::vector<double>& a, long double radius) {
    std::vector<long double> p(a.size());
    long double power = 1.0L;
    for (std::size_t j = 0; j < a.size(); ++j) {
        p[j] = static_cast<long double>(a[j]) / power;
        power *= radius;
    }
    for (std::size_t m = p.size() - 1; m >= 1; --m) {
        const long double k = p[m];
        if (!(std::fabs(k) < 1.0L)) return false;
        std::vector<long double> q(m);
        for (std::size_t j = 0; j < m; ++j) q[j] = (p[j] - k * p[m - j]) / (1.0L - k * k);
        p = std::move(q);
    }
    return true;
}

// The most the direct form's start can add to its output for inputs bounded
// by 1: the direct form sets its first `size` outputs to 0 while taking the
// first inputs as its past, which departs from the filter started at rest by
// sum_i x[i] (d_i[n] - h[n - i]), d_i being the direct form's response to a
// unit sample at i < size and h the response at rest. With the poles close
// together that departure is amplified, the same ill-conditioning as the
// rounding of the coefficients, only milder.
double startDeparture(const Coefficients& c) {
    const std::size_t size = c.a.size();
    const std::size_t head = 2 * size;  // after this the departures evolve without input
    // The response at rest, then each d_i - h(. - i), over the first `head` samples.
    std::vector<double> h(head, 0.0);
    for (std::size_t n = 0; n < head; ++n) {
        double acc = n < size ? c.b[n] : 0.0;
        for (std::size_t j = 1; j < size && j <= n; ++j) acc -= c.a[j] * h[n - j];
        h[n] = acc;
    }
    // departure[i * head + n]; the direct form's own response d is 0 before `size`.
    std::vector<double> d(head, 0.0), departure(size * head, 0.0);
    double largest = 0.0;
    std::vector<double> total(head, 0.0);
    for (std::size_t i = 0; i < size; ++i) {
        std::fill(d.begin(), d.end(), 0.0);
        for (std::size_t n = size; n < head; ++n) {
            double acc = n - i < size && n > i ? c.b[n - i] : 0.0;
            for (std::size_t j = 1; j < size; ++j) acc -= c.a[j] * d[n - j];
            d[n] = acc;
        }
        for (std::size_t n = 0; n < head; ++n) {
            departure[i * head + n] = d[n] - (n >= i ? h[n - i] : 0.0);
            total[n] += std::fabs(departure[i * head + n]);
        }
    }
    for (double t : total) largest = std::max(largest, t);
    // From here each departure follows the recursion without input, and dies
    // away (the poles are inside the unit circle, checked before): run it on
    // until what is left is negligible.
    constexpr std::size_t kLongest = 1 << 16;
    std::vector<double> last(size * size);  // the last `size` values of each, newest first
    for (std::size_t i = 0; i < size; ++i)
        for (std::size_t j = 0; j < size; ++j) last[i * size + j] = departure[i * head + head - 1 - j];
    for (std::size_t n = head; n < kLongest; ++n) {
        double sum = 0.0, remaining = 0.0;
        for (std::size_t i = 0; i < size; ++i) {
            double* e = &last[i * size];
            double acc = 0.0;
            for (std::size_t j = 1; j < size; ++j) acc -= c.a[j] * e[j - 1];
            for (std::size_t j = size - 1; j > 0; --j) e[j] = e[j - 1];
            e[0] = acc;
            sum += std::fabs(acc);
            for (std::size_t j = 0; j < size; ++j) remaining += std::fabs(e[j]);
        }
        largest = std::max(largest, sum);
        if (remaining < 1e-9 * largest) break;
    }
    return largest;
}

}  // namespace

Coefficients bandPass(int order, std::uint32_t rate, double low, double high) {
    const BandPassPlan plan = planBandPass(order, rate, low, high);
    const std::size_t size = plan.size;
    if (plan.empty) {
        Coefficients silent{Poly(size, 0.0), Poly(size, 0.0)};
        silent.a[0] = 1.0;
        return silent;
    }
    const double k = plan.k;
    const double r = plan.r;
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

std::vector<SecondOrderSection> bandPassSections(int order, std::uint32_t rate, double low,
                                                 double high) {
    const BandPassPlan plan = planBandPass(order, rate, low, high);
    std::vector<SecondOrderSection> sections;
    if (plan.empty) return sections;
    const std::vector<std::complex<double>> poles = bandPassPoles(order, plan);
    const double w0 = 2.0 * std::atan(plan.centre);
    const std::complex<double> back = std::polar(1.0, -w0);  // e^-jw0
    for (std::size_t i = 0; i + 1 < poles.size(); i += 2) {
        const std::complex<double> z1 = poles[i], z2 = poles[i + 1];
        SecondOrderSection s;
        s.a = {1.0, -(z1 + z2).real(), (z1 * z2).real()};
        // Unit gain at the centre: |1 - z1 e^-jw0| |1 - z2 e^-jw0| / |1 - e^-2jw0|,
        // the denominator's size taken from the poles, free of cancellation.
        const double g = std::abs(1.0 - z1 * back) * std::abs(1.0 - z2 * back) /
                         std::abs(1.0 - back * back);
        s.b = {g, 0.0, -g};
        sections.push_back(s);
    }
    return sections;
}

bool realisesBandPass(const Coefficients& c, int order, std::uint32_t rate, double low,
                      double high) {
    const BandPassPlan plan = planBandPass(order, rate, low, high);
    if (plan.empty || std::all_of(c.b.begin(), c.b.end(), [](double v) { return v == 0.0; }))
        return true;
    double largest = 0.0;
    for (const auto& z : bandPassPoles(order, plan)) largest = std::max(largest, std::abs(z));
    if (!rootsWithin(c.a, (1.0L + largest) / 2.0L)) return false;
    const long double edge = 1.0L / std::sqrt(2.0L);
    const struct {
        double t;
        long double designed;
    } checks[] = {{plan.centre, 1.0L}, {plan.t1, edge}, {plan.t2, edge}};
    for (const auto& check : checks) {
        const long double m = directMagnitude(c, 2.0 * std::atan(check.t));
        if (!(std::fabs(m - check.designed) <= 1e-6L)) return false;
    }
    return startDeparture(c) <= kLargestStartDeparture;
}

}  // namespace phonara::butterworth
