// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The results file of a listening test: a CSV that a spreadsheet opens, with
// the run's settings in header lines starting with "#". Example:
//
//   # phonara listening test,2
//   # material,sentences
//   # seed,42
//   # start_snr_db,0
//   # initial_step_db,4
//   # final_step_db,2
//   # reversals_before_final_step,2
//   # trials,24
//   # reversals_averaged,6
//   # min_snr_db,-30
//   # max_snr_db,30
//   # threshold_db,-7.333333333333333
//   # threshold_sd_db,0.816496580927726
//   # listener,Marie
//   # condition,8 canaux
//   # parameters,rate = 1800\r\n
//   # parameters,fMin = 300\r\n
//   # map,...
//   # ears,{"version": 1, ...
//   trial,stimulus,snr_db,answer,right,time_s,words_shown,words_right
//   1,7,0,1101,0,3.42,4,3
//
// "material" is "digits" or "sentences". A digit trial's stimulus is its
// three digits, its answer the digits typed (at most three), words_shown 3
// and words_right the digits in their place. A sentence trial's stimulus is
// the sentence's number (its line in the transcript and its recording's
// name), its answer the mask of the words marked right (one "0" or "1" per
// word, words_shown of them), words_right the "1"s, and right is 1 exactly
// when every word is right.
//
// Version 1, written before the sentences and the ears, is still read: no
// material line (digits), no ears, and the first six columns only; its
// trials get words_shown 3 and words_right from their answers. Version 2 is
// written for every run.
//
// The threshold lines are there only once the run has a threshold
// (AdaptiveTrack::estimate of the replayed track), for a spreadsheet's
// reader; they are recomputed when written and skipped when read.
// Lines end with LF (CR LF is read too). The free texts (listener,
// condition, parameters, map, ears) are written escaped ("\\" for a
// backslash, "\n", "\r", "\t", "\xHH" for other control bytes) and cut into
// lines of at most 1000 characters, a new line after each escaped line end;
// a text's lines are joined in order when read (a text without lines is
// empty). Numbers are written in the shortest form that reads back to the
// same double, with a point whatever the locale, so the record round-trips
// exactly. The first line carries the format's version.
//
// Reading refuses, with a French message naming the line, anything else: a
// line over kMaxResultsLineLength bytes, a file over kMaxResultsFileBytes, a
// raw control byte in a text, an unknown or repeated or missing setting, a
// rule outside its limits, a malformed trial, more trials than the rule's
// count, trials out of order.

#include "listening/TestRecord.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace phonara {

inline constexpr std::size_t kMaxResultsLineLength = 4096;
inline constexpr std::size_t kMaxResultsFileBytes = 8 * 1024 * 1024;

std::string resultsCsvText(const TestRecord& record);
// Nothing and a message in `error` when `text` is no valid results file.
std::optional<TestRecord> parseResultsCsv(std::string_view text, std::string& error);

// Writes by the rules of ReplacingFile (a failed write leaves the old file);
// false with the system's reason in `reason`.
bool writeResultsCsv(const TestRecord& record, const std::string& path, std::string& reason);
// Nothing and a message in `error` when the file cannot be read or is invalid.
std::optional<TestRecord> readResultsCsv(const std::string& path, std::string& error);

}  // namespace phonara
