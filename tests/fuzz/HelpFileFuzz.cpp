// SPDX-License-Identifier: GPL-3.0-or-later
// Reads any bytes as the help file (a CHM archive) the way the help viewer
// does: its list of entries, then each entry (the first few), and any text as
// a path inside it. Entries read come whole or not at all; nothing may crash,
// hang or allocate beyond the reader's limits.

#include "gui/ChmFileSystemHandler.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

#define check(condition)                                                           \
    do {                                                                           \
        if (!(condition)) {                                                        \
            std::fprintf(stderr, "broken at line %d: %s\n", __LINE__, #condition); \
            std::abort();                                                          \
        }                                                                          \
    } while (false)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using phonara::ChmFileSystemHandler;
    static const std::string path = phonara::fuzz::scratchPath(".chm");
    phonara::fuzz::writeInput(path, data, size);
    const wxString chm = wxString::FromUTF8(path.c_str());

    const std::vector<wxString> entries = ChmFileSystemHandler::listEntries(chm);
    std::size_t read = 0;
    for (const wxString& entry : entries) {
        check(entry.StartsWith("/"));
        if (++read > 16) break;
        std::vector<unsigned char> bytes;
        wxString spelled;
        if (ChmFileSystemHandler::extractEntry(chm, entry, bytes, spelled)) {
            check(bytes.size() <= ChmFileSystemHandler::kMaxEntryBytes && spelled.StartsWith("/"));
        } else {
            check(bytes.empty());
        }
    }
    std::vector<unsigned char> index;
    if (!ChmFileSystemHandler::readEntry(chm, "/html/index.html", index)) check(index.empty());

    // The input's text as the right-hand part of a location.
    const wxString location = wxString::From8BitData(reinterpret_cast<const char*>(data), size);
    check(ChmFileSystemHandler::normaliseEntryPath(location).StartsWith("/"));
    return 0;
}
