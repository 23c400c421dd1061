// SPDX-License-Identifier: GPL-3.0-or-later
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

// The direct form over one block: the same arithmetic, in the same order, as
// runFixed and runAny, with the last size - 1 inputs in xPast[1..] and
// outputs in yPast[1..] carried from the previous block.
void blockDirect(const double* b, const double* a, std::size_t size, const double* x, double* y,
                 std::size_t count, double* xPast, double* yPast, std::uint64_t& seen) {
    for (std::size_t i = 0; i < count; ++i) {
        const double input = x[i];
        double out = 0.0;
        if (seen >= size) {
            double acc = b[0] * input;
            for (std::size_t j = 1; j < size; ++j) acc += b[j] * xPast[j] - a[j] * yPast[j];
            out = acc;
        } else {
            ++seen;
        }
        for (std::size_t j = size - 1; j > 1; --j) {
            xPast[j] = xPast[j - 1];
            yPast[j] = yPast[j - 1];
        }
        if (size > 1) {
            xPast[1] = input;
            yPast[1] = out;
        }
        y[i] = out;
    }
}

// blockDirect with the coefficient count known at compile time: the past
// values live in registers instead of being shifted through memory on every
// sample, and the start-up test leaves the loop. The arithmetic and its order
// are blockDirect's.
template <std::size_t Size>
void blockFixed(const double* b, const double* a, const double* x, double* y, std::size_t count,
                double* xPast, double* yPast, std::uint64_t& seen) {
    double bb[Size], aa[Size], xp[Size], yp[Size];
    for (std::size_t j = 0; j < Size; ++j) {
        bb[j] = b[j];
        aa[j] = a[j];
        xp[j] = xPast[j];
        yp[j] = yPast[j];
    }
    std::size_t i = 0;
    auto shift = [&](double input, double out) {
        for (std::size_t j = Size - 1; j > 1; --j) {
            xp[j] = xp[j - 1];
            yp[j] = yp[j - 1];
        }
        xp[1] = input;
        yp[1] = out;
    };
    for (; i < count && seen < Size; ++i) {
        ++seen;
        shift(x[i], 0.0);
        y[i] = 0.0;
    }
    for (; i < count; ++i) {
        const double input = x[i];
        double acc = bb[0] * input;
        for (std::size_t j = 1; j < Size; ++j) acc += bb[j] * xp[j] - aa[j] * yp[j];
        shift(input, acc);
        y[i] = acc;
    }
    for (std::size_t j = 1; j < Size; ++j) {
        xPast[j] = xp[j];
        yPast[j] = yp[j];
    }
}

// blockFixed<3> in place on `Group` signals at once, each past its start-up
// samples: independent recursions interleaved, each with blockDirect's
// arithmetic in its order.
template <std::size_t Group>
void blockGroup3(const double* b, const double* a, double* const* data, std::size_t count,
                 double* const* past) {
    const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];
    double x1[Group], x2[Group], y1[Group], y2[Group];
    double* y[Group];
    for (std::size_t g = 0; g < Group; ++g) {
        x1[g] = past[g][1];
        x2[g] = past[g][2];
        y1[g] = past[g][3 + 1];
        y2[g] = past[g][3 + 2];
        y[g] = data[g];
    }
    for (std::size_t i = 0; i < count; ++i)
#pragma GCC unroll 4
        for (std::size_t g = 0; g < Group; ++g) {
            const double input = y[g][i];
            double acc = b0 * input;
            acc += b1 * x1[g] - a1 * y1[g];
            acc += b2 * x2[g] - a2 * y2[g];
            x2[g] = x1[g];
            x1[g] = input;
            y2[g] = y1[g];
            y1[g] = acc;
            y[g][i] = acc;
        }
    for (std::size_t g = 0; g < Group; ++g) {
        past[g][1] = x1[g];
        past[g][2] = x2[g];
        past[g][3 + 1] = y1[g];
        past[g][3 + 2] = y2[g];
    }
}

// The same recursion on 2 x Pairs signals at once, two to a vector: each
// lane does blockGroup3's arithmetic in its order, and the Pairs vectors'
// recursions are interleaved so that each one's latency is hidden behind the
// others (every output waits on its own last two).
typedef double Pair __attribute__((vector_size(16)));

template <std::size_t Pairs>
void blockPairs3(const double* b, const double* a, double* const* data, std::size_t count,
                 double* const* past) {
    const Pair b0 = {b[0], b[0]}, b1 = {b[1], b[1]}, b2 = {b[2], b[2]};
    const Pair a1 = {a[1], a[1]}, a2 = {a[2], a[2]};
    Pair x1[Pairs], x2[Pairs], y1[Pairs], y2[Pairs];
    double* u[Pairs];
    double* w[Pairs];
    for (std::size_t p = 0; p < Pairs; ++p) {
        const double* first = past[2 * p];
        const double* second = past[2 * p + 1];
        x1[p] = Pair{first[1], second[1]};
        x2[p] = Pair{first[2], second[2]};
        y1[p] = Pair{first[3 + 1], second[3 + 1]};
        y2[p] = Pair{first[3 + 2], second[3 + 2]};
        u[p] = data[2 * p];
        w[p] = data[2 * p + 1];
    }
    for (std::size_t i = 0; i < count; ++i)
#pragma GCC unroll 4
        for (std::size_t p = 0; p < Pairs; ++p) {
            const Pair input = {u[p][i], w[p][i]};
            Pair acc = b0 * input;
            acc += b1 * x1[p] - a1 * y1[p];
            acc += b2 * x2[p] - a2 * y2[p];
            x2[p] = x1[p];
            x1[p] = input;
            y2[p] = y1[p];
            y1[p] = acc;
            u[p][i] = acc[0];
            w[p][i] = acc[1];
        }
    for (std::size_t p = 0; p < Pairs; ++p)
        for (std::size_t lane = 0; lane < 2; ++lane) {
            double* out = past[2 * p + lane];
            out[1] = x1[p][lane];
            out[2] = x2[p][lane];
            out[3 + 1] = y1[p][lane];
            out[3 + 2] = y2[p][lane];
        }
}

// One second-order section over a block, in place; past = x1, x2, y1, y2.
void blockSection(const SecondOrderSection& s, double* y, std::size_t count, double* past) {
    const double b0 = s.b[0], b1 = s.b[1], b2 = s.b[2], a1 = s.a[1], a2 = s.a[2];
    double x1 = past[0], x2 = past[1], y1 = past[2], y2 = past[3];
    for (std::size_t i = 0; i < count; ++i) {
        const double input = y[i];
        const double out = b0 * input + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = input;
        y2 = y1;
        y1 = out;
        y[i] = out;
    }
    past[0] = x1;
    past[1] = x2;
    past[2] = y1;
    past[3] = y2;
}

}  // namespace

IirFilter::IirFilter(int order, std::vector<double> b, std::vector<double> a)
    : IirFilter(order, std::move(b), std::move(a), {}) {}

IirFilter::IirFilter(int order, std::vector<double> b, std::vector<double> a,
                     std::vector<SecondOrderSection> sections)
    : a_(std::move(a)), b_(std::move(b)), sections_(std::move(sections)), order_(order) {}

IirFilter::State IirFilter::makeState() const {
    State state;
    state.past_.assign(sections_.empty() ? 2 * a_.size() : 4 * sections_.size(), 0.0);
    return state;
}

void IirFilter::processBlock(State& state, const double* x, double* y, std::size_t count) const {
    const std::size_t size = a_.size();
    if (state.past_.size() != (sections_.empty() ? 2 * size : 4 * sections_.size()))
        state = makeState();
    if (sections_.empty()) {
        double* xPast = state.past_.data();
        double* yPast = xPast + size;
        switch (size) {
        case 3: blockFixed<3>(b_.data(), a_.data(), x, y, count, xPast, yPast, state.seen_); break;
        case 5: blockFixed<5>(b_.data(), a_.data(), x, y, count, xPast, yPast, state.seen_); break;
        case 7: blockFixed<7>(b_.data(), a_.data(), x, y, count, xPast, yPast, state.seen_); break;
        default: blockDirect(b_.data(), a_.data(), size, x, y, count, xPast, yPast, state.seen_);
        }
        return;
    }
    if (y != x) std::copy(x, x + count, y);
    for (std::size_t k = 0; k < sections_.size(); ++k)
        blockSection(sections_[k], y, count, state.past_.data() + 4 * k);
    // The first `size` outputs are 0, as in the direct form; the sections'
    // own memory runs on from the values they computed.
    while (state.seen_ < size && count > 0) {
        *y++ = 0.0;
        --count;
        ++state.seen_;
    }
}

void IirFilter::processBlocksInPlace(State* const* states, double* const* data, std::size_t channels,
                                     std::size_t count) const {
    constexpr std::size_t kSize = 3;
    std::size_t k = 0;
    if (sections_.empty() && a_.size() == kSize) {
        auto ready = [&](std::size_t g) {
            return states[g]->past_.size() == 2 * kSize && states[g]->seen_ >= kSize;
        };
        while (k < channels) {
            // Up to six signals as three pairs; three alone interleave better
            // as scalars than as a pair beside a single one.
            const std::size_t left = channels - k;
            const std::size_t group = left >= 6 ? 6 : left == 5 ? 4 : left;
            double* past[6];
            bool all = true;
            for (std::size_t g = 0; g < group; ++g) {
                all = all && ready(k + g);
                past[g] = states[k + g]->past_.data();
            }
            if (!all) break;  // the start-up samples go the plain way
            switch (group) {
            case 6: blockPairs3<3>(b_.data(), a_.data(), data + k, count, past); break;
            case 4: blockPairs3<2>(b_.data(), a_.data(), data + k, count, past); break;
            case 3: blockGroup3<3>(b_.data(), a_.data(), data + k, count, past); break;
            case 2: blockPairs3<1>(b_.data(), a_.data(), data + k, count, past); break;
            default: blockGroup3<1>(b_.data(), a_.data(), data + k, count, past); break;
            }
            k += group;
        }
    }
    for (; k < channels; ++k) processBlock(*states[k], data[k], data[k], count);
}

void IirFilter::apply(const double* x, double* y, std::size_t length) const {
    if (!sections_.empty()) {
        State state = makeState();
        processBlock(state, x, y, length);
        return;
    }
    switch (a_.size()) {
    case 3: runFixed<3>(b_.data(), a_.data(), x, y, length); break;
    case 5: runFixed<5>(b_.data(), a_.data(), x, y, length); break;
    case 7: runFixed<7>(b_.data(), a_.data(), x, y, length); break;
    default: runAny(b_.data(), a_.data(), a_.size(), x, y, length); break;
    }
}

Signal IirFilter::process(const Signal& x) const {
    Signal y(x.length(), x.rate());
    apply(x.data(), y.data(), x.length());
    return y;
}

void IirFilter::processInPlace(Signal& x) const { apply(x.data(), x.data(), x.length()); }

void IirFilter::processInPlace(Signal& x, Signal& y) const {
    if (a_.size() == 3 && sections_.empty() && x.length() == y.length() && &x != &y) {
        runPair3(b_.data(), a_.data(), x.data(), y.data(), x.length());
        return;
    }
    processInPlace(x);
    if (&x != &y) processInPlace(y);
}

}  // namespace phonara
