// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/InputList.h"

#include <fstream>
#include <iostream>

namespace phonara {

bool readInputList(const std::string& path, std::vector<std::string>& inputs, std::string& error) {
    std::ifstream file;
    if (path != "-") {
        file.open(path, std::ios::binary);
        if (!file) {
            error = "on n'a pas pu lire la liste d'entrées " + path;
            return false;
        }
    }
    std::istream& in = path == "-" ? std::cin : file;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) inputs.push_back(line);
    }
    if (in.bad()) {
        error = "on n'a pas pu lire la liste d'entrées " + path;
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
