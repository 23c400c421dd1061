// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A recursive filter given by its numerator b and denominator a (a[0] = 1),
// the base of ButterworthLowPass and ButterworthBandPass.
//
// Two structures realise the design, chosen once at construction:
//  - the direct form (the usual one):
//      y[n] = b[0] x[n] + sum_{j=1}^{size-1} (b[j] x[n-j] - a[j] y[n-j])
//    for n >= size; the first `size` outputs are 0 and serve as the filter's
//    past outputs;
//  - a cascade of second-order sections, for designs whose expanded direct
//    form would not be faithful (low or narrow band-passes, whose rounded
//    coefficients put poles on or past the unit circle). The sections start
//    at rest at sample 0; the first `size` outputs are 0 as in the direct
//    form. a() and b() still give the expanded design.
//
// process() keeps no state between calls. processBlock() runs the same
// structure over a signal given in consecutive blocks, with the recursion's
// memory carried in a State: any split into blocks gives the same doubles as
// process() on the whole signal.

#include "dsp/SecondOrderSection.h"
#include "dsp/Signal.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace phonara {

class IirFilter {
public:
    virtual ~IirFilter() = default;
    IirFilter(const IirFilter&) = default;
    IirFilter(IirFilter&&) = default;
    IirFilter& operator=(const IirFilter&) = default;
    IirFilter& operator=(IirFilter&&) = default;

    // Same length and rate as x.
    Signal process(const Signal& x) const;
    // The same result written over x (saves a Signal where the input is no
    // longer needed).
    void processInPlace(Signal& x) const;
    // Both signals in place, in one interleaved pass (the two recursions are
    // independent, so each keeps its own exact result).
    void processInPlace(Signal& x, Signal& y) const;

    // The memory of one signal's pass through this filter, between blocks.
    // Made by makeState() (or default-constructed, the same) for one filter and
    // one signal; use it with that filter only.
    class State {
    public:
        State() = default;

    private:
        friend class IirFilter;
        std::vector<double> past_;  // direct form: x then y history; sections: 4 per section
        std::uint64_t seen_ = 0;    // samples seen, counted up to size()
    };
    // The state before a signal's first sample.
    State makeState() const;
    // y[0 .. count-1] = the next `count` outputs for inputs x[0 .. count-1]
    // of the signal `state` belongs to; y may be x.
    void processBlock(State& state, const double* x, double* y, std::size_t count) const;
    // processBlock(*states[k], data[k], data[k], count) for k in [0, channels),
    // the same doubles; an order-2 direct form runs up to four channels side
    // by side, which hides the latency of each one's recursion.
    void processBlocksInPlace(State* const* states, double* const* data, std::size_t channels,
                              std::size_t count) const;

    // Empty for the direct form; otherwise the cascade that runs the design.
    const std::vector<SecondOrderSection>& sections() const { return sections_; }
    bool runsAsSections() const { return !sections_.empty(); }

    const std::vector<double>& a() const { return a_; }
    const std::vector<double>& b() const { return b_; }
    int order() const { return order_; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(a_.size()); }

protected:
    IirFilter(int order, std::vector<double> b, std::vector<double> a);
    // The same design run as the cascade `sections` (empty: the direct form).
    IirFilter(int order, std::vector<double> b, std::vector<double> a,
              std::vector<SecondOrderSection> sections);

private:
    // y may be x: past inputs are kept aside before they are overwritten.
    void apply(const double* x, double* y, std::size_t length) const;

    std::vector<double> a_;
    std::vector<double> b_;
    std::vector<SecondOrderSection> sections_;
    int order_;
};

}  // namespace phonara
