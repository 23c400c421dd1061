// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/InputList.h"

#include "i18n/Translate.h"

#include <fstream>
#include <iostream>

namespace phonara {

bool readInputList(const std::string& path, std::vector<std::string>& inputs, std::string& error) {
    std::ifstream file;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file) {
            error = formatText(translate("on n'a pas pu lire la liste d'entrées %s"), path.c_str());
            return false;
        }
    }
    std::istream& in = path == "-" ? std::cin : file;
    std::streambuf* bytes = in.rdbuf();
    // Byte by byte through the stream's buffer: a line is never held beyond
    // the cap, whatever the file (/dev/zero holds no line end at all).
    std::string line;
    for (;;) {
        const int c = bytes->sbumpc();
        if (c == std::char_traits<char>::eof() || c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) inputs.push_back(line);
            line.clear();
            if (c == std::char_traits<char>::eof()) break;
            continue;
        }
        if (c == '\0') {
            error = formatText(translate("la liste d'entrées %s contient un octet nul : ce n'est pas une liste de fichiers"), path.c_str());
            return false;
        }
        if (line.size() >= kMaxInputListLine) {
            error = formatText(translate("la liste d'entrées %s a une ligne de plus de 64 Kio : ce n'est pas une liste de fichiers"), path.c_str());
            return false;
        }
        line += static_cast<char>(c);
    }
    if (in.bad()) {
        error = formatText(translate("on n'a pas pu lire la liste d'entrées %s"), path.c_str());
        return false;
    }
    return true;
}

std::vector<std::string> takeShard(const std::vector<std::string>& inputs, unsigned index, unsigned count) {
    std::vector<std::string> shard;
    if (index < 1 || count < 1) return shard;
    for (std::size_t i = index - 1; i < inputs.size(); i += count) shard.push_back(inputs[i]);
    return shard;
}

}  // namespace phonara
