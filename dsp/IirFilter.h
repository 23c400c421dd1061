#pragma once
// A recursive filter given by its numerator b and denominator a (a[0] = 1),
// the base of ButterworthLowPass and ButterworthBandPass.
//
// y[n] = b[0] x[n] + sum_{j=1}^{size-1} (b[j] x[n-j] - a[j] y[n-j]) for
// n >= size; the first `size` outputs are 0 and serve as the filter's past
// outputs. process keeps no state between calls; a State carries one
// signal's recursion from block to block, so that a signal fed in pieces
// through processBlock gives the same doubles as process of the whole.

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

    // The recursion's memory for one signal: how many samples it has seen and
    // its last size() - 1 inputs and outputs. Made by makeState for this filter.
    struct State {
        std::uint64_t seen = 0;
        std::vector<double> input;   // input[j - 1] = x[n - j]
        std::vector<double> output;  // output[j - 1] = y[n - j]
    };
    State makeState() const;
    // The next `count` samples of the signal whose memory is `state`: y[i]
    // for x[i], i < count; y may be x. Equals process over the whole signal
    // whatever the block sizes (count 0 does nothing).
    void processBlock(State& state, const double* x, double* y, std::size_t count) const;

    const std::vector<double>& a() const { return a_; }
    const std::vector<double>& b() const { return b_; }
    int order() const { return order_; }
    std::uint32_t size() const { return static_cast<std::uint32_t>(a_.size()); }

protected:
    IirFilter(int order, std::vector<double> b, std::vector<double> a);

private:
    // y may be x: past inputs are kept aside before they are overwritten.
    void apply(const double* x, double* y, std::size_t length) const;

    std::vector<double> a_;
    std::vector<double> b_;
    int order_;
};

}  // namespace phonara
