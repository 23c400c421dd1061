// SPDX-License-Identifier: GPL-3.0-or-later
// Applies any text as the value of --set KEY=VALUE, for each key in turn, to
// a set already changed by the earlier ones. Whatever the text, a refused
// value leaves the set as it was with a message, and an accepted one keeps
// every value within its bounds and is accepted again from its exact text.

#include "batch/ParamSetting.h"
#include "params/ParamFile.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using phonara::SimParams;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool within(const phonara::RealParam& p) { return p.get() >= 0 && p.get() <= p.max(); }

void checkBounds(const SimParams& p) {
    check(1 <= p.n_on.get() && p.n_on.get() <= p.n_inserted_ch.get() && p.n_inserted_ch.get() <= p.n_chan_ci.get() &&
          p.n_chan_ci.get() <= 50);
    check(p.envelopeDetection.get() <= 1);
    check(within(p.rate) && within(p.fMin) && within(p.fMax) && within(p.length_ci) && within(p.interact_decay) &&
          within(p.synchronization) && within(p.cutoff_freq));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Values separated by line feeds, given to the keys in order.
    const std::string text(reinterpret_cast<const char*>(data), size);
    SimParams params;
    std::size_t start = 0;
    for (std::size_t k = 0; start <= text.size() && k < 4 * phonara::kParamKeys.size(); ++k) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string value = text.substr(start, end - start);
        start = end + 1;
        const char* key = phonara::kParamKeys[k % phonara::kParamKeys.size()];

        const std::string before = phonara::paramFileText(params);
        std::string error;
        if (!phonara::applyParamSetting(params, key, value, error)) {
            check(!error.empty() && error.find(key) != std::string::npos);
            check(phonara::paramFileText(params) == before);
            continue;
        }
        checkBounds(params);
        // The manifest's exact text of the value is accepted again and gives the same value.
        SimParams again = params;
        check(phonara::applyParamSetting(again, key, phonara::exactParamText(params, key), error));
        check(phonara::exactParamText(again, key) == phonara::exactParamText(params, key));
    }
    check(phonara::paramFileText(params).size() < 400);
    return 0;
}
