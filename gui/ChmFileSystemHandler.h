// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <wx/filesys.h>

#include <string>
#include <vector>

namespace phonara {

// Serves the files inside a compiled-HTML (CHM) archive to the toolkit's
// virtual file system, so that wxHtmlHelpController can show a CHM book even
// where the toolkit was built without CHM support.
//
// Locations look like "file:///abs/path/phonar.chm#chm:/html/index.html": the
// part left of "#chm:" must be a local file, the part right of it is a path
// inside the archive. Paths inside the archive are matched without regard to
// case (as the help viewers of the format do), "." and ".." segments are
// resolved, and a leading slash is optional.
//
// Every request reads the archive afresh (a help file is small), so the file
// served is always the one on disk. Archives larger than kMaxArchiveBytes and
// entries larger than kMaxEntryBytes are refused rather than loaded.
class ChmFileSystemHandler : public wxFileSystemHandler {
public:
    static constexpr size_t kMaxArchiveBytes = 64u << 20;
    static constexpr size_t kMaxEntryBytes = 64u << 20;

    bool CanOpen(const wxString& location) override;
    // Returns a file whose stream owns a copy of the entry's bytes, or null
    // when the archive cannot be read or holds no such entry.
    wxFSFile* OpenFile(wxFileSystem& fs, const wxString& location) override;

    // The names of all ordinary entries of the archive at chmPath (each with
    // its leading slash and its original case, in archive order); empty when
    // the file cannot be read as a CHM archive.
    static std::vector<wxString> listEntries(const wxString& chmPath);

    // Copies the entry `name` of the archive at chmPath into `bytes`. Returns
    // false, leaving `bytes` empty, when the archive cannot be read, holds no
    // such entry or the entry cannot be decompressed.
    static bool readEntry(const wxString& chmPath, const wxString& name, std::vector<unsigned char>& bytes);

    // As readEntry, also giving the entry's name as the archive spells it.
    static bool extractEntry(const wxString& chmPath, const wxString& name, std::vector<unsigned char>& bytes,
                             wxString& archiveName);

    // The path inside the archive that a location's right-hand part names:
    // percent escapes decoded, "." and ".." resolved, one leading slash.
    static wxString normaliseEntryPath(const wxString& path);
};

}  // namespace phonara
