// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch/BuildInfo.h"

#include "batch/BuildCommit.h"  // made at build time

#include <dlfcn.h>
#include <link.h>
#include <sndfile.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace phonara {

std::string buildCommit() { return PHONARA_BUILD_COMMIT; }

namespace {

// The real file name (the full version) of a loaded library whose name begins with `stem`.
std::string loadedFileName(const char* stem) {
    struct Search {
        const char* stem;
        std::string found;
    } search{stem, {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0') return 0;
            const std::string name = std::filesystem::path(info->dlpi_name).filename().string();
            if (name.rfind(s->stem, 0) != 0) return 0;
            std::error_code ec;
            const std::filesystem::path real = std::filesystem::canonical(info->dlpi_name, ec);
            s->found = ec ? name : real.filename().string();
            return 1;
        },
        &search);
    return search.found;
}

std::string computeDecoderVersions() {
    std::string text = sf_version_string();
    // The codecs are libsndfile's own dependencies: looked up from its handle,
    // which also works where this code was loaded privately (the Python module).
    Dl_info where {};
    void* sndfile = nullptr;
    if (dladdr(reinterpret_cast<void*>(&sf_version_string), &where) != 0 && where.dli_fname != nullptr)
        sndfile = dlopen(where.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    const auto symbol = [&](const char* name) -> void* { return sndfile ? dlsym(sndfile, name) : nullptr; };
    if (auto* flac = static_cast<const char* const*>(symbol("FLAC__VERSION_STRING")))
        text += std::string("; FLAC ") + *flac;
    using VersionFunction = const char* (*)();
    for (const char* name : {"vorbis_version_string", "opus_get_version_string", "get_lame_version"}) {
        if (void* f = symbol(name)) {
            const char* version = reinterpret_cast<VersionFunction>(f)();
            if (version != nullptr) {
                text += "; ";
                if (std::strcmp(name, "get_lame_version") == 0) text += "LAME ";
                text += version;
            }
        }
    }
    if (const std::string mpg123 = loadedFileName("libmpg123"); !mpg123.empty()) text += "; " + mpg123;
    if (sndfile) dlclose(sndfile);
    return text;
}

}  // namespace

std::string decoderVersions() {
    static const std::string versions = computeDecoderVersions();
    return versions;
}

}  // namespace phonara
