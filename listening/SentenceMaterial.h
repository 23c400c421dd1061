// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The recordings of a sentence test: one folder holding a transcript file
// "phrases.txt" (UTF-8, one line per sentence) and one sound file per line,
// named after the line's number: line 1 is "1.wav", line 2 "2.wav", and so
// on. A sentence list is used in its order, each sentence at most once in a
// run (a listener who heard it once would recognise it).
//
// A line's words are what its spaces separate (tabs and the no-break spaces
// French puts before "?", "!", ":" and ";" count as spaces); punctuation at
// either end of a word is left out of the word shown, and a piece that is
// only punctuation is no word. "L'enfant", "peut-être" stay one word each.
// A final line end, a byte-order mark and CR LF line ends are accepted.
//
// Refused, with a French message naming the file and the line: no
// transcript, a file over kMaxTranscriptBytes, text that is not UTF-8 or
// holds control characters, an empty line, a line over kMaxSentenceBytes or
// with more than kMaxSentenceWords words (the experimenter marks each word
// with one key), more than AdaptiveRule::kMaxTrials lines, and a line whose
// recording is missing.

#include <cstddef>
#include <string>
#include <vector>

namespace phonara {

inline constexpr const char* kTranscriptFileName = "phrases.txt";
inline constexpr std::size_t kMaxTranscriptBytes = 256 * 1024;
inline constexpr std::size_t kMaxSentenceBytes = 400;
inline constexpr std::size_t kMaxSentenceWords = 10;

struct Sentence {
    std::string path;                // its recording
    std::string text;                // the line as written (without its end)
    std::vector<std::string> words;  // 1 to kMaxSentenceWords words, as shown
};

struct SentenceMaterial {
    std::vector<Sentence> sentences;  // in the file's order; filled only when ok
    bool ok = false;
    std::string message;              // when not ok, in French
};

// The words of one transcript line, as described above.
std::vector<std::string> sentenceWords(const std::string& line);

// Reads and checks the folder `folder`.
SentenceMaterial findSentenceMaterial(const std::string& folder);

}  // namespace phonara
