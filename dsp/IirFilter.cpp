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

Signal IirFilter::process(const Signal& x) const {
    Signal y(x.length(), x.rate());
    apply(x.data(), y.data(), x.length());
    return y;
}

void IirFilter::processInPlace(Signal& x) const { apply(x.data(), x.data(), x.length()); }

}  // namespace phonara
