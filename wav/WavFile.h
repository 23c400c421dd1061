// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reader and writer of RIFF/WAVE files with uncompressed integer samples.
//
// A WavFile is closed, open for reading or open for writing, never both.
// Every failing operation returns false and leaves a constant English message
// in errorText(); a success does not clear it. No exception escapes.
//
// Output files always get the same 44-byte header (no pad byte after sample
// data of odd length); the header is rewritten with the final data length on
// close. Positions and sizes are 32-bit: files of 2 GB or more are refused.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace phonara {

class ChunkReader;

class WavFile {
public:
    WavFile();
    ~WavFile();  // performs close()
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    bool openForReading(const std::string& path);
    bool openForWriting(const std::string& path);
    bool close();
    bool isOpenForReading() const;
    bool isOpenForWriting() const;

    // Positions the open file at its first sample byte.
    bool rewindToSamples();

    // PCM format: format tag 1, blockAlign = channels * (bits / 8). Does not touch the file.
    void setPcmFormat(std::uint32_t sampleRate, std::int16_t bitsPerSample, std::int16_t channels);

    // Sized access: fail with "Sample size mismatch" unless bitsPerSample is 8 (16).
    // Blocks count frames: frames * channels samples.
    bool readSample8(std::uint8_t& value);
    bool readSample16(std::int16_t& value);
    bool readBlock8(std::uint8_t* buffer, std::uint32_t frames);
    bool readBlock16(std::int16_t* buffer, std::uint32_t frames);
    bool readBytes(void* buffer, std::uint32_t count);
    bool writeSample8(int value);  // the low 8 bits
    bool writeSample16(std::int16_t value);
    bool writeBlock8(const std::uint8_t* buffer, std::uint32_t frames);
    bool writeBlock16(const std::int16_t* buffer, std::uint32_t frames);
    bool writeBytes(const void* buffer, std::uint32_t count);

    // Real samples, 8 or 16 bits only: 8-bit b <-> b/127 - 1, 16-bit s <-> s/32767.
    // Writing truncates toward zero and does not clip.
    bool readSampleReal(double& value);
    bool writeSampleReal(double value);
    bool readSampleFloat(float& value);
    bool writeSampleFloat(float value);

    // Appends all sample bytes of `source` (open for reading) to this file
    // (open for writing). The format is not copied.
    bool appendSamplesOf(WavFile& source);

    // Walks the known LIST/INFO items and DISP chunks in file order. Moves the
    // file position: call rewindToSamples() before reading samples again.
    bool firstTextItem(std::string& title, std::string& value);
    bool nextTextItem(std::string& title, std::string& value);

    bool formatEquals(const WavFile& other) const;
    void takeFormatOf(const WavFile& other);

    std::uint16_t formatTag() const { return formatTag_; }
    // The format of the samples: formatTag(), except for an extensible header
    // (0xFFFE) whose "fmt " chunk holds a subformat, where it is the tag the
    // subformat GUID carries (1 PCM, 3 float, 6 A-law, 7 mu-law...).
    std::uint16_t sampleFormat() const { return sampleFormat_; }
    std::uint16_t channels() const { return channels_; }
    std::uint32_t sampleRate() const { return sampleRate_; }
    std::uint32_t bytesPerSecond() const { return bytesPerSecond_; }
    std::uint16_t blockAlign() const { return blockAlign_; }
    std::uint16_t bitsPerSample() const { return bitsPerSample_; }
    // Sample bytes the "data" chunk claims.
    std::uint32_t dataLength() const { return dataLength_; }
    // Sample bytes the file really holds after the start of the data chunk:
    // min(dataLength(), bytes to the end of the file). Callers size their
    // buffers by this, never by a claimed length alone. 0 when not open for reading.
    std::uint32_t availableDataLength() const;
    const char* errorText() const { return errorText_; }

private:
    bool fail(const char* message);
    bool writeHeader(std::ostream& out);
    // Reads the innermost chunk as a text item and leaves it; false when its
    // id is not a known item.
    bool readTextItem(std::string& title, std::string& value);

    std::unique_ptr<ChunkReader> reader_;
    std::unique_ptr<std::ofstream> output_;
    std::uint16_t formatTag_ = 0;
    std::uint16_t sampleFormat_ = 0;
    std::uint16_t channels_ = 0;
    std::uint32_t sampleRate_ = 0;
    std::uint32_t bytesPerSecond_ = 0;
    std::uint16_t blockAlign_ = 0;
    std::uint16_t bitsPerSample_ = 0;
    std::uint32_t dataLength_ = 0;
    std::uint32_t available_ = 0;
    const char* errorText_ = "";
    bool changed_ = true;
};

}  // namespace phonara
