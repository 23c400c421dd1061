// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The provenance manifest of a batch: a CSV file (RFC 4180, LF line ends,
// UTF-8 paths as given) with one header line and one row per input, appended
// as each input finishes.
//
// Several processes and threads may append to one manifest at once (shards
// of a job array, Dask workers, phonara-sim's own threads): every row is one
// write() of the whole line on a descriptor opened for appending, made while
// holding an exclusive flock() on the file (and, within one process, a
// mutex, since flock() on network file systems falls back to per-process
// locks). The first writer to find the file empty writes the header in the
// same write. A batch killed at any moment thus leaves every finished row
// whole, and a row cut short (a full disk) never swallows the next one: a row
// always starts on a line of its own.
//
// The reader takes the file line by line with a cap on a line's length, checks
// the header before anything else, and refuses anything that is not a regular
// file (a pipe, /dev/zero) without reading it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace phonara {

struct ManifestRow {
    std::string input;         // as given to the batch
    std::string inputSha256;   // empty when the input could not be read
    std::string output;        // the WAV result, as an absolute path
    std::string paramFile;     // the .par beside it
    std::string outputSha256;  // of the bytes this process wrote; empty unless done
    std::string parSha256;     // the same for the .par
    std::string figure;        // the figure beside the result; empty without --figure
    std::string figureSha256;  // empty unless done with a figure
    std::string status;        // "done" or "failed"
    std::string message;       // the failure's messages, joined by " | "
    std::string seed;          // the seed the noise started from; empty when unknown
    std::string noise;         // "frozen" or "fresh"
    std::string baseSeed;      // the batch's seed
    std::array<std::string, 13> params;  // exact values, in kParamKeys order
    std::string version;                 // the program's version
    std::string build;                   // the source commit it was built from ("-dirty..." when changed)
    std::string decoders;                // the versions of libsndfile and its codecs
    std::string durationSeconds;         // of the sound at the working rate
    std::string processingSeconds;       // reading, simulating and writing
    std::string mapSha256;               // the implant map file's, empty without a map
    std::string map;                     // the map file's text, empty without a map
    std::string earsSha256;              // the ears file's (--ears), empty without one
    // The result's intelligibility against its reference (--score), four
    // decimals; empty without --score or when it could not be computed. With
    // two ears (--ears), the left ear's score, a space and the right ear's,
    // "-" for an ear that could not be scored (ResultScorer::scoreEars).
    std::string stoi;
    std::string estoi;
    std::string ncm;
    // The speech-in-noise condition (--noise-file or --make-speech-noise with
    // --snr): the noise file's SHA-256 ("speech-shaped" for noise made from
    // each input), the SNR in dB and the noise's first sample used; empty
    // without one.
    std::string noiseSha256;
    std::string snrDb;
    std::string noiseOffset;

    bool operator==(const ManifestRow&) const = default;
};

class Manifest {
public:
    explicit Manifest(std::string path) : path_(std::move(path)) {}

    const std::string& path() const { return path_; }

    // The header's column names, in order.
    static const std::vector<std::string>& columns();
    // One CSV line (LF-ended) for these fields.
    static std::string csvLine(const std::vector<std::string>& fields);
    static std::vector<std::string> fields(const ManifestRow& row);

    // Appends `row` in one locked write (with the header first when the file
    // is empty or new). On failure returns false and sets `error` (French).
    bool append(const ManifestRow& row, std::string& error) const;

    // Every whole row of the file, in file order; a missing or empty file
    // has none. Fails (false, `error` in French) when the file cannot be
    // read, is not a regular file, its first line is not this header, a line
    // is longer than kMaxLineBytes, or the rows would take more than
    // kMaxReadBytes. A row cut short (a full disk) or of another width is
    // skipped.
    bool read(std::vector<ManifestRow>& rows, std::string& error) const;
    // The same, handing each row to `visit` instead of keeping it (no cap on
    // the rows' total size: the caller keeps what it needs).
    bool read(const std::function<void(ManifestRow&&)>& visit, std::string& error) const;
    // Only the checks made before the rows: the file is missing, empty, or a
    // regular file that starts with this header.
    bool checkHeader(std::string& error) const;

    // No line of a manifest is longer (the rows hold a few paths and messages).
    static constexpr std::size_t kMaxLineBytes = 1 << 20;
    // The most the rows read into a vector may take.
    static constexpr std::size_t kMaxReadBytes = std::size_t{256} << 20;

private:
    std::string path_;
};

}  // namespace phonara
