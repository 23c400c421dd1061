#include "dsp/IirFilter.h"

#include <algorithm>
#include <utility>

namespace phonara {

namespace {

// The recursion with the coefficient count known at compile time, so that the
// inner sum unrolls; the order of the additions is that of the general form.
// The last Size - 1 inputs are kept in `past` so that y may overwrite x.
template <std::size_t Size>
void runFixed(const double* b, const double* a, const double* x, double* y, std::size_t length) {
    double bb[Size], aa[Size];
    for (std::size_t j = 0; j < Size; ++j) {
        bb[j] = b[j];
        aa[j] = a[j];
    }
    if (length < Size) {
        std::fill(y, y + length, 0.0);
        return;
    }
    double past[Size];  // past[j] = x[n - j] for j >= 1
    for (std::size_t j = 1; j < Size; ++j) past[j] = x[Size - j];
    std::fill(y, y + Size, 0.0);
    for (std::size_t n = Size; n < length; ++n) {
        const double input = x[n];
        double acc = bb[0] * input;
        for (std::size_t j = 1; j < Size; ++j) acc += bb[j] * past[j] - aa[j] * y[n - j];
        y[n] = acc;
        for (std::size_t j = Size - 1; j > 1; --j) past[j] = past[j - 1];
        past[1] = input;
    }
}

// Two recursions of an order-2 section run side by side: each waits on its
// own previous output, so interleaving them hides the latency of the chain.
void runPair3(const double* b, const double* a, double* x, double* y, std::size_t length) {
    constexpr std::size_t kSize = 3;
    if (length < kSize) {
        std::fill(x, x + length, 0.0);
        std::fill(y, y + length, 0.0);
        return;
    }
    double x1 = x[2], x2 = x[1];
    double y1 = y[2], y2 = y[1];
    std::fill(x, x + kSize, 0.0);
    std::fill(y, y + kSize, 0.0);
    double xo1 = 0.0, xo2 = 0.0;  // past outputs of the first signal
    double yo1 = 0.0, yo2 = 0.0;  // and of the second
    for (std::size_t n = kSize; n < length; ++n) {
        const double xi = x[n];
        const double yi = y[n];
        double xa = b[0] * xi;
        double ya = b[0] * yi;
        xa += b[1] * x1 - a[1] * xo1;
        ya += b[1] * y1 - a[1] * yo1;
        xa += b[2] * x2 - a[2] * xo2;
        ya += b[2] * y2 - a[2] * yo2;
        x[n] = xa;
        y[n] = ya;
        x2 = x1;
        x1 = xi;
        y2 = y1;
        y1 = yi;
        xo2 = xo1;
        xo1 = xa;
        yo2 = yo1;
        yo1 = ya;
    }
}

void runAny(const double* b, const double* a, std::size_t size, const double* x, double* y,
            std::size_t length) {
    if (length < size) {
        std::fill(y, y + length, 0.0);
        return;
    }
    std::vector<double> past(size);
    for (std::size_t j = 1; j < size; ++j) past[j] = x[size - j];
    std::fill(y, y + size, 0.0);
    for (std::size_t n = size; n < length; ++n) {
        const double input = x[n];
        double acc = b[0] * input;
        for (std::size_t j = 1; j < size; ++j) acc += b[j] * past[j] - a[j] * y[n - j];
        y[n] = acc;
        for (std::size_t j = size - 1; j > 1; --j) past[j] = past[j - 1];
        if (size > 1) past[1] = input;
    }
}

// The stateful form of the same recursion: the first Size outputs of the
// signal are 0 and only fill the memory, as in runFixed.
template <std::size_t Size>
void runBlock(const double* b, const double* a, IirFilter::State& state, const double* x,
              double* y, std::size_t count) {
    double bb[Size], aa[Size], in[Size], out[Size];  // in[j] = x[n - j], out[j] = y[n - j]
    for (std::size_t j = 0; j < Size; ++j) {
        bb[j] = b[j];
        aa[j] = a[j];
    }
    for (std::size_t j = 1; j < Size; ++j) {
        in[j] = state.input[j - 1];
        out[j] = state.output[j - 1];
    }
    std::size_t i = 0;
    for (; i < count && state.seen + i < Size; ++i) {
        for (std::size_t j = Size - 1; j > 1; --j) {
            in[j] = in[j - 1];
            out[j] = out[j - 1];
        }
        if (Size > 1) {
            in[1] = x[i];
            out[1] = 0.0;
        }
        y[i] = 0.0;
    }
    for (; i < count; ++i) {
        const double input = x[i];
        double acc = bb[0] * input;
        for (std::size_t j = 1; j < Size; ++j) acc += bb[j] * in[j] - aa[j] * out[j];
        y[i] = acc;
        for (std::size_t j = Size - 1; j > 1; --j) {
            in[j] = in[j - 1];
            out[j] = out[j - 1];
        }
        if (Size > 1) {
            in[1] = input;
            out[1] = acc;
        }
    }
    state.seen += count;
    for (std::size_t j = 1; j < Size; ++j) {
        state.input[j - 1] = in[j];
        state.output[j - 1] = out[j];
    }
}

// Any other coefficient count, with the memory in the state's own vectors.
void runBlockAny(const double* b, const double* a, std::size_t size, IirFilter::State& state,
                 const double* x, double* y, std::size_t count) {
    std::vector<double>& in = state.input;    // in[j - 1] = x[n - j]
    std::vector<double>& out = state.output;  // out[j - 1] = y[n - j]
    for (std::size_t i = 0; i < count; ++i) {
        const double input = x[i];
        double acc = 0.0;
        if (state.seen + i >= size) {
            acc = b[0] * input;
            for (std::size_t j = 1; j < size; ++j) acc += b[j] * in[j - 1] - a[j] * out[j - 1];
        }
        if (size > 1) {
            std::copy_backward(in.begin(), in.end() - 1, in.end());
            std::copy_backward(out.begin(), out.end() - 1, out.end());
            in[0] = input;
            out[0] = acc;
        }
        y[i] = acc;
    }
    state.seen += count;
}

}  // namespace

IirFilter::IirFilter(int order, std::vector<double> b, std::vector<double> a)
    : a_(std::move(a)), b_(std::move(b)), order_(order) {}

void IirFilter::apply(const double* x, double* y, std::size_t length) const {
    switch (a_.size()) {
    case 3: runFixed<3>(b_.data(), a_.data(), x, y, length); break;
    case 5: runFixed<5>(b_.data(), a_.data(), x, y, length); break;
    case 7: runFixed<7>(b_.data(), a_.data(), x, y, length); break;
    default: runAny(b_.data(), a_.data(), a_.size(), x, y, length); break;
    }
}

IirFilter::State IirFilter::makeState() const {
    State s;
    const std::size_t memory = a_.empty() ? 0 : a_.size() - 1;
    s.input.assign(memory, 0.0);
    s.output.assign(memory, 0.0);
    return s;
}

void IirFilter::processBlock(State& state, const double* x, double* y, std::size_t count) const {
    switch (a_.size()) {
    case 3: runBlock<3>(b_.data(), a_.data(), state, x, y, count); break;
    case 5: runBlock<5>(b_.data(), a_.data(), state, x, y, count); break;
    case 7: runBlock<7>(b_.data(), a_.data(), state, x, y, count); break;
    default: runBlockAny(b_.data(), a_.data(), a_.size(), state, x, y, count); break;
    }
}

Signal IirFilter::process(const Signal& x) const {
    Signal y(x.length(), x.rate());
    apply(x.data(), y.data(), x.length());
    return y;
}

void IirFilter::processInPlace(Signal& x) const { apply(x.data(), x.data(), x.length()); }

void IirFilter::processInPlace(Signal& x, Signal& y) const {
    if (a_.size() == 3 && x.length() == y.length() && &x != &y) {
        runPair3(b_.data(), a_.data(), x.data(), y.data(), x.length());
        return;
    }
    processInPlace(x);
    if (&x != &y) processInPlace(y);
}

}  // namespace phonara
