// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An exclusive claim on one result file across threads and processes: while
// one batch (a shard, a Dask worker, a thread) holds the claim on a result,
// any other that tries to write it is refused at once instead of writing
// over it. Two writers of the same result can thus never both succeed.
//
// The claim is a flock() on a small hidden file in the result's folder,
// named from the result's name (".claim-phonara-sim-" and 16 hexadecimal
// digits, so any result name the folder takes can be claimed). The lock dies
// with its process; the file is removed when the claim ends, and a file left
// by a killed process is taken over by the next claim. Where the folder
// takes no new files, the existing result itself is locked instead (it is
// then rewritten in place, so it keeps its identity).

#include <string>

namespace phonara {

class OutputClaim {
public:
    // Tries to claim `target`, without waiting.
    explicit OutputClaim(const std::string& target);
    ~OutputClaim();
    OutputClaim(const OutputClaim&) = delete;
    OutputClaim& operator=(const OutputClaim&) = delete;

    // Whether this object holds the claim.
    bool held() const { return fd_ >= 0; }
    // Whether the result may be written: the claim is held, or none can be
    // made because the folder takes no new files and the result does not
    // exist (so no other writer can make it either).
    bool mayWrite() const { return held() || unneeded_; }
    // Without the claim: whether another writer holds it (else the claim
    // could not be made: `error()` says why).
    bool busy() const { return busy_; }
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    bool busy_ = false;
    bool unneeded_ = false;
    std::string lockPath_;  // the file to remove when the claim ends; empty when the target itself is locked
    std::string error_;
};

}  // namespace phonara
