// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The English catalog (po/en.po as msgfmt compiles it) inside the program, so
// that the window, phonara-sim and the Python module find it wherever they
// were installed or built.

#include <string_view>

namespace phonara {

// The bytes of the compiled catalog (GNU .mo format); lives for the process.
std::string_view englishCatalogBytes();

}  // namespace phonara
