#include "dsp/IirFilter.h"

#include <cstddef>
#include <utility>

namespace phonara {

namespace {

// The recursion with the coefficient count known at compile time, so that the
// inner sum unrolls; the order of the additions is that of the general form.
template <std::size_t Size>
void runFixed(const double* b, const double* a, const double* x, double* y, std::size_t length) {
    double bb[Size], aa[Size];
    for (std::size_t j = 0; j < Size; ++j) {
        bb[j] = b[j];
        aa[j] = a[j];
    }
    for (std::size_t n = Size; n < length; ++n) {
        double acc = bb[0] * x[n];
        for (std::size_t j = 1; j < Size; ++j) acc += bb[j] * x[n - j] - aa[j] * y[n - j];
        y[n] = acc;
    }
}

void runAny(const double* b, const double* a, std::size_t size, const double* x, double* y,
            std::size_t length) {
    for (std::size_t n = size; n < length; ++n) {
        double acc = b[0] * x[n];
        for (std::size_t j = 1; j < size; ++j) acc += b[j] * x[n - j] - a[j] * y[n - j];
        y[n] = acc;
    }
}

}  // namespace

IirFilter::IirFilter(int order, std::vector<double> b, std::vector<double> a)
    : a_(std::move(a)), b_(std::move(b)), order_(order) {}

Signal IirFilter::process(const Signal& x) const {
    Signal y(x.length(), x.rate());
    const std::size_t length = x.length();
    switch (a_.size()) {
    case 3: runFixed<3>(b_.data(), a_.data(), x.data(), y.data(), length); break;
    case 7: runFixed<7>(b_.data(), a_.data(), x.data(), y.data(), length); break;
    default: runAny(b_.data(), a_.data(), a_.size(), x.data(), y.data(), length); break;
    }
    return y;
}

}  // namespace phonara
