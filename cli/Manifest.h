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
// whole.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace phonara {

struct ManifestRow {
    std::string input;         // as given to the batch
    std::string inputSha256;   // empty when the input could not be read
    std::string output;        // the WAV result
    std::string paramFile;     // the .par beside it
    std::string outputSha256;  // empty unless done
    std::string status;        // "done" or "failed"
    std::string message;       // the failure's messages, joined by " | "
    std::string seed;          // the seed the noise started from; empty when unknown
    std::string noise;         // "frozen" or "fresh"
    std::string baseSeed;      // the batch's seed
    std::array<std::string, 13> params;  // exact values, in kParamKeys order
    std::string version;                 // the program's version
    std::string durationSeconds;         // of the sound at the working rate
    std::string processingSeconds;       // reading, simulating and writing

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

    // Every whole row of the file, in file order; a missing file has none.
    // Fails (false, `error` in French) when the file cannot be read or its
    // first line is not this header. A row cut short (a full disk) or of
    // another width is skipped.
    bool read(std::vector<ManifestRow>& rows, std::string& error) const;

private:
    std::string path_;
};

}  // namespace phonara
