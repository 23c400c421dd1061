// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The inputs of a batch taken from a list file, and one shard of them, so
// that the job array of a cluster scheduler splits a corpus by itself.

#include <cstddef>
#include <string>
#include <vector>

namespace phonara {

// Appends to `inputs` the paths listed in `path` ("-": standard input), one
// per line, in order; empty lines are skipped and a CR before the line end
// is dropped (lists made on Windows). False, with a French `error`, when the
// list cannot be read, holds a NUL byte (no path does) or a line longer than
// kMaxInputListLine bytes.
inline constexpr std::size_t kMaxInputListLine = 64 * 1024;
bool readInputList(const std::string& path, std::vector<std::string>& inputs, std::string& error);

// Shard `index` of `count` (1 <= index <= count): the index-th input and
// every count-th after it, in order. Every input falls in exactly one shard.
std::vector<std::string> takeShard(const std::vector<std::string>& inputs, unsigned index, unsigned count);

}  // namespace phonara
