// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The scoring of one sentence trial. The listener repeats the sentence aloud;
// the experimenter marks each word of the transcript repeated correctly. The
// sentence counts as right only when every word is right, the rule of the
// sentence test of
//   R. Plomp, A. M. Mimpen (1979), "Improving the reliability of testing the
//   speech reception threshold for sentences", Audiology 18(1), 43-52,
// and of the Hearing In Noise Test,
//   M. Nilsson, S. D. Soli, J. A. Sullivan (1994), "Development of the
//   Hearing In Noise Test for the measurement of speech reception thresholds
//   in quiet and in noise", Journal of the Acoustical Society of America
//   95(2), 1085-1099.
// A right sentence lowers the SNR by one step, a wrong one raises it (the
// same 1-up 1-down track as the digits, converging on the SNR at which half
// the sentences are repeated entirely).
//
// The words marked are written as a mask, one character per word of the
// transcript in order: "1" repeated correctly, "0" not ("1101").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace phonara {

// True when there is at least one word and every word is right.
bool sentenceRight(const std::vector<bool>& wordsRight);

std::string wordMaskText(const std::vector<bool>& wordsRight);
// Nothing unless `text` is 1 or more characters, each "0" or "1".
std::optional<std::vector<bool>> parseWordMask(std::string_view text);

}  // namespace phonara
