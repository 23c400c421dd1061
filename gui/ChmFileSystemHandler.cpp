// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/ChmFileSystemHandler.h"

#include <mspack.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/uri.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace phonara {

namespace {

// libmspack reads and writes through an mspack_system of the caller's choosing.
// This one works in memory: the archive is a byte vector read once from disk,
// and an extracted entry is written into another vector. libmspack names its
// files with `const char*` and never looks inside the name; our names are the
// addresses of MemoryName descriptors.
struct MemoryName {
    const std::vector<unsigned char>* source = nullptr;  // readable contents, or
    std::vector<unsigned char>* sink = nullptr;          // where written bytes go
    size_t limit = 0;                                     // most bytes the sink takes
};

class MemorySystem;

struct MemoryFile {
    MemorySystem* owner = nullptr;
    MemoryName name;
    off_t position = 0;

    size_t size() const { return name.source ? name.source->size() : name.sink->size(); }
};

class MemorySystem {
public:
    MemorySystem() : system{{&open, &close, &read, &write, &seek, &tell, &message, &alloc, &release, &copy, nullptr}, this} {}
    MemorySystem(const MemorySystem&) = delete;
    MemorySystem& operator=(const MemorySystem&) = delete;

    mspack_system* get() { return &system.base; }

private:
    // mspack_system first, so that the pointer libmspack hands back leads to us.
    struct Extended {
        mspack_system base;
        MemorySystem* owner;
    } system;
    std::vector<std::unique_ptr<MemoryFile>> files;

    static MemoryFile* file(mspack_file* f) { return reinterpret_cast<MemoryFile*>(f); }

    // The callbacks run inside C code: none of them may throw.
    static mspack_file* open(mspack_system* self, const char* filename, int mode) {
        MemorySystem* owner = reinterpret_cast<Extended*>(self)->owner;
        const auto* name = reinterpret_cast<const MemoryName*>(filename);
        if (name == nullptr) return nullptr;
        if (mode == MSPACK_SYS_OPEN_READ && name->source == nullptr) return nullptr;
        if (mode == MSPACK_SYS_OPEN_WRITE && name->sink == nullptr) return nullptr;
        if (mode != MSPACK_SYS_OPEN_READ && mode != MSPACK_SYS_OPEN_WRITE) return nullptr;
        try {
            auto f = std::make_unique<MemoryFile>();
            f->owner = owner;
            f->name = *name;
            if (mode == MSPACK_SYS_OPEN_WRITE) f->name.sink->clear();
            owner->files.push_back(std::move(f));
            return reinterpret_cast<mspack_file*>(owner->files.back().get());
        } catch (...) {
            return nullptr;
        }
    }

    static void close(mspack_file* f) {
        if (f == nullptr) return;
        auto& list = file(f)->owner->files;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [f](const std::unique_ptr<MemoryFile>& p) { return p.get() == file(f); }),
                   list.end());
    }

    static int read(mspack_file* f, void* buffer, int bytes) {
        MemoryFile* m = file(f);
        if (m == nullptr || bytes < 0 || m->name.source == nullptr) return -1;
        const size_t size = m->name.source->size();
        const size_t at = static_cast<size_t>(m->position);
        const size_t n = at >= size ? 0 : std::min(size - at, static_cast<size_t>(bytes));
        if (n > 0) std::memcpy(buffer, m->name.source->data() + at, n);
        m->position += static_cast<off_t>(n);
        return static_cast<int>(n);
    }

    static int write(mspack_file* f, void* buffer, int bytes) {
        MemoryFile* m = file(f);
        if (m == nullptr || bytes < 0 || m->name.sink == nullptr) return -1;
        std::vector<unsigned char>& sink = *m->name.sink;
        if (sink.size() + static_cast<size_t>(bytes) > m->name.limit) return -1;
        try {
            const auto* p = static_cast<const unsigned char*>(buffer);
            sink.insert(sink.end(), p, p + bytes);
        } catch (...) {
            return -1;
        }
        m->position = static_cast<off_t>(sink.size());
        return bytes;
    }

    static int seek(mspack_file* f, off_t offset, int mode) {
        MemoryFile* m = file(f);
        if (m == nullptr) return -1;
        const off_t size = static_cast<off_t>(m->size());
        off_t target = 0;
        switch (mode) {
            case MSPACK_SYS_SEEK_START: target = offset; break;
            case MSPACK_SYS_SEEK_CUR: target = m->position + offset; break;
            case MSPACK_SYS_SEEK_END: target = size + offset; break;
            default: return -1;
        }
        if (target < 0 || target > size) return -1;
        m->position = target;
        return 0;
    }

    static off_t tell(mspack_file* f) { return f == nullptr ? -1 : file(f)->position; }
    static void message(mspack_file*, const char*, ...) {}
    static void* alloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
    static void release(void* p) { std::free(p); }
    static void copy(void* src, void* dest, size_t bytes) { std::memmove(dest, src, bytes); }
};

bool readWholeFile(const wxString& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path.fn_str(), std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0 || static_cast<unsigned long long>(size) > ChmFileSystemHandler::kMaxArchiveBytes) return false;
    in.seekg(0, std::ios::beg);
    bytes.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    return static_cast<bool>(in);
}

// One CHM archive held in memory for the duration of one request.
class ChmArchive {
public:
    explicit ChmArchive(const wxString& path) {
        int selftest = MSPACK_ERR_OK;
        MSPACK_SYS_SELFTEST(selftest);
        if (selftest != MSPACK_ERR_OK || !readWholeFile(path, bytes)) return;
        archiveName.source = &bytes;
        decompressor = mspack_create_chm_decompressor(system.get());
        if (decompressor == nullptr) return;
        header = decompressor->open(decompressor, reinterpret_cast<const char*>(&archiveName));
    }
    ~ChmArchive() {
        if (header != nullptr) decompressor->close(decompressor, header);
        if (decompressor != nullptr) mspack_destroy_chm_decompressor(decompressor);
    }
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    bool isOpen() const { return header != nullptr; }

    // Ordinary entries only: libmspack keeps the format's own "::" entries apart.
    template <typename F>
    void forEachEntry(F f) const {
        if (header == nullptr) return;
        for (mschmd_file* e = header->files; e != nullptr; e = e->next) {
            if (e->filename == nullptr || e->filename[0] == '\0') continue;
            const size_t len = std::strlen(e->filename);
            if (e->filename[len - 1] == '/') continue;  // a directory
            if (!f(e)) return;
        }
    }

    bool extract(mschmd_file* entry, std::vector<unsigned char>& out) {
        if (entry->length < 0 || static_cast<unsigned long long>(entry->length) > ChmFileSystemHandler::kMaxEntryBytes)
            return false;
        if (entry->length == 0) {  // libmspack has nothing to decompress for an empty entry
            out.clear();
            return true;
        }
        MemoryName target;
        target.sink = &out;
        target.limit = static_cast<size_t>(entry->length);
        const int err = decompressor->extract(decompressor, entry, reinterpret_cast<const char*>(&target));
        return err == MSPACK_ERR_OK && out.size() == static_cast<size_t>(entry->length);
    }

private:
    std::vector<unsigned char> bytes;
    MemorySystem system;
    MemoryName archiveName;
    mschm_decompressor* decompressor = nullptr;
    mschmd_header* header = nullptr;
};

wxString entryName(const mschmd_file* e) {
    wxString name = wxString::FromUTF8(e->filename);
    if (!name.StartsWith("/")) name.Prepend("/");
    return name;
}

}  // namespace

wxString ChmFileSystemHandler::normaliseEntryPath(const wxString& path) {
    wxString decoded = wxURI::Unescape(path);
    decoded.Replace("\\", "/");
    std::vector<wxString> parts;
    wxString part;
    auto flush = [&] {
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    };
    for (const wxUniChar c : decoded) {
        if (c == '/') flush();
        else part += c;
    }
    flush();
    wxString result;
    for (const wxString& p : parts) result << "/" << p;
    return result.empty() ? wxString("/") : result;
}

std::vector<wxString> ChmFileSystemHandler::listEntries(const wxString& chmPath) {
    std::vector<wxString> names;
    ChmArchive archive(chmPath);
    archive.forEachEntry([&](const mschmd_file* e) {
        names.push_back(entryName(e));
        return true;
    });
    return names;
}

bool ChmFileSystemHandler::readEntry(const wxString& chmPath, const wxString& name, std::vector<unsigned char>& bytes) {
    wxString found;
    return extractEntry(chmPath, name, bytes, found);
}

bool ChmFileSystemHandler::extractEntry(const wxString& chmPath, const wxString& name, std::vector<unsigned char>& bytes,
                                        wxString& archiveName) {
    bytes.clear();
    archiveName.clear();
    ChmArchive archive(chmPath);
    if (!archive.isOpen()) return false;
    const wxString wanted = normaliseEntryPath(name);
    mschmd_file* found = nullptr;
    archive.forEachEntry([&](mschmd_file* e) {
        if (entryName(e).CmpNoCase(wanted) != 0) return true;
        found = e;
        return false;
    });
    if (found == nullptr || !archive.extract(found, bytes)) {
        bytes.clear();
        return false;
    }
    archiveName = entryName(found);
    return true;
}

bool ChmFileSystemHandler::CanOpen(const wxString& location) {
    return GetProtocol(location) == "chm" && GetProtocol(GetLeftLocation(location)) == "file";
}

wxFSFile* ChmFileSystemHandler::OpenFile(wxFileSystem&, const wxString& location) {
    const wxString left = GetLeftLocation(location);
    if (GetProtocol(left) != "file") return nullptr;
    const wxString archivePath = wxFileSystem::URLToFileName(left).GetFullPath();
    const wxString entry = normaliseEntryPath(GetRightLocation(location));

    std::vector<unsigned char> bytes;
    wxString archiveName;
    if (!extractEntry(archivePath, entry, bytes, archiveName)) return nullptr;

    // The stream must own its bytes: the vector dies with this call.
    wxMemoryOutputStream copy;
    copy.Write(bytes.data(), bytes.size());
    auto stream = std::make_unique<wxMemoryInputStream>(copy);
    // An empty MIME type lets the toolkit derive it from the entry's extension.
    // The location names the entry as the archive spells it, so that links relative to it resolve the same
    // whatever spelling was asked for.
    return new wxFSFile(stream.release(), left + "#chm:" + archiveName, wxString(), GetAnchor(location),
                        wxDateTime(wxFileModificationTime(archivePath)));
}

}  // namespace phonara
