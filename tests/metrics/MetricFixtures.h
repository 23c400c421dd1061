// SPDX-License-Identifier: GPL-3.0-or-later
// The metric tests' fixtures: 16-bit mono WAV files in tests/metrics/data.
#pragma once

#include "dsp/Signal.h"
#include "wav/WavFile.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace phonara {

inline Signal readFixture(const std::string& name) {
    WavFile file;
    const std::string path = std::string(PHONARA_TEST_DATA_DIR) + "/data/" + name;
    if (!file.openForReading(path) || file.bitsPerSample() != 16 || file.channels() != 1)
        throw std::runtime_error("cannot open " + path);
    const std::uint32_t frames = file.availableDataLength() / 2;
    std::vector<std::int16_t> samples(frames);
    if (!file.readBlock16(samples.data(), frames)) throw std::runtime_error("cannot read " + path);
    std::vector<double> x(samples.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = samples[i] / 32768.0;
    return Signal(x, file.sampleRate());
}

}  // namespace phonara
