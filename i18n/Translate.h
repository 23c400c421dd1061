// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Translation for the code without wx (phonara-sim, the batch library, the
// Python module): French source texts, English from the catalog compiled into
// the program, following currentLanguage(). The window uses wx's own _() on
// the same catalog.
//
// Wrap whole sentences, with printf-style places for what varies
// (formatText(translate("Le fichier %s n'existe pas."), path)): the build's
// catalog check extracts the texts of translate() and translatePlural() calls.

#include <string>

namespace phonara {

// The English text of `french` when English is in use and the catalog has it;
// otherwise `french` itself. The result lives as long as the process.
const char* translate(const char* french) __attribute__((format_arg(1)));
// The form for `n` of a text with a count ("%lu fichier" / "%lu fichiers").
// French uses the singular for 0 and 1, English for 1 only.
const char* translatePlural(const char* singular, const char* plural, unsigned long n)
    __attribute__((format_arg(1))) __attribute__((format_arg(2)));

// Marks a text for the catalog without translating it where it is written:
// names that stay identifiers in files and are translated only where shown.
// wx defines the same marker for the window's code.
#ifndef N_
#define N_(text) text
#endif

// printf into a std::string.
std::string formatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A number with `decimals` decimals, the decimal comma in French and the
// point in English, as the texts of each language write it.
std::string localNumber(double value, int decimals);

}  // namespace phonara
