// SPDX-License-Identifier: GPL-3.0-or-later
// Opens any bytes as a WAV file and reads everything out of it: every sample
// through the block, sample and real operations, the text items, and a copy
// of the sample bytes. Nothing may crash, read out of bounds, hang or
// allocate more than the file holds.

#include "tests/fuzz/FuzzFile.h"
#include "wav/WavFile.h"

#include <cstdlib>
#include <string>
#include <vector>

using phonara::WavFile;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void readAllSamples(WavFile& wav) {
    const std::uint32_t available = wav.availableDataLength();
    check(available <= wav.dataLength());
    const std::uint32_t width = wav.bitsPerSample() == 8 ? 1 : 2;
    const std::uint32_t frameBytes = wav.channels() * width;
    const std::uint32_t frames = frameBytes == 0 ? 0 : available / frameBytes;

    // One block of every whole frame the file holds: must succeed.
    if (wav.bitsPerSample() == 16) {
        std::vector<std::int16_t> block(std::size_t{frames} * wav.channels());
        check(wav.readBlock16(block.data(), frames));
    } else if (wav.bitsPerSample() == 8) {
        std::vector<std::uint8_t> block(std::size_t{frames} * wav.channels());
        check(wav.readBlock8(block.data(), frames));
    } else {
        std::int16_t word = 0;
        check(!wav.readBlock16(&word, 1));
        std::vector<std::uint8_t> bytes(available);
        check(wav.readBytes(bytes.data(), available));
    }

    // Then sample by sample as reals, running past the data into whatever follows.
    check(wav.rewindToSamples());
    double value = 0.0;
    const std::uint32_t samples = available / width;
    for (std::uint32_t i = 0; i < samples; ++i) {
        if (wav.bitsPerSample() == 8 || wav.bitsPerSample() == 16) {
            check(wav.readSampleReal(value));
        } else {
            check(!wav.readSampleReal(value));
            break;
        }
    }
    while (wav.readSampleReal(value)) {
    }

    check(wav.rewindToSamples());
    std::uint8_t byte = 0;
    std::int16_t word = 0;
    float real = 0;
    // Reads are not bounded by the data chunk: only a sample inside it must succeed.
    if (wav.bitsPerSample() == 8) check(wav.readSample8(byte) || available < 1);
    if (wav.bitsPerSample() == 16) check(wav.readSample16(word) || available < 2);
    wav.readSampleFloat(real);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = phonara::fuzz::scratchPath(".wav");
    phonara::fuzz::writeInput(path, data, size);

    WavFile wav;
    if (!wav.openForReading(path)) {
        check(std::string(wav.errorText()).size() > 0);
        return 0;
    }
    std::string title, value;
    // A walk continued without its first step starts inside the data chunk:
    // it must still end.
    while (wav.nextTextItem(title, value)) check(value.size() <= size);
    check(wav.rewindToSamples());
    readAllSamples(wav);

    for (bool more = wav.firstTextItem(title, value); more; more = wav.nextTextItem(title, value)) {
        check(value.size() <= size);
    }

    WavFile copy;
    check(copy.openForWriting("/dev/null"));
    copy.takeFormatOf(wav);
    check(copy.formatEquals(wav));
    const bool copied = copy.appendSamplesOf(wav);
    check(copied == (wav.availableDataLength() == wav.dataLength()));
    copy.close();
    return 0;
}
