// SPDX-License-Identifier: GPL-3.0-or-later
#include "binaural/EarsSetup.h"

#include "i18n/Translate.h"
#include "implant/MapFile.h"

#include <filesystem>
#include <fstream>

namespace phonara {

namespace {

constexpr std::size_t kMaxFileBytes = 1 << 20;

bool resolveMap(const Ear& ear, const char* side, const std::string& folder, const std::string& source,
                std::optional<ImplantMap>& map, std::string& error) {
    if (ear.kind != Ear::Kind::Implant) return true;
    std::string mapError;
    if (ear.mapPath) {
        std::filesystem::path path(*ear.mapPath);
        if (path.is_relative() && !folder.empty()) path = std::filesystem::path(folder) / path;
        map = MapFile::read(path.string(), mapError);
    } else if (ear.mapJson) {
        map = MapFile::parse(*ear.mapJson, std::string(side) + ".map", mapError);
    } else {
        return true;
    }
    if (!map) {
        error = formatText(translate("Fichier d'oreilles « %s », clé « %s.map » : %s"), source.c_str(), side,
                           mapError.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::optional<EarsSetup> EarsSetup::parse(const std::string& text, const std::string& folder,
                                          const std::string& source, std::string& error) {
    EarsSetup setup;
    std::string message;
    if (!Ears::parse(text, setup.ears, message)) {
        error = formatText(translate("Fichier d'oreilles « %s » : %s"), source.c_str(), message.c_str());
        return std::nullopt;
    }
    if (!resolveMap(setup.ears.left, "left", folder, source, setup.leftMap, error) ||
        !resolveMap(setup.ears.right, "right", folder, source, setup.rightMap, error))
        return std::nullopt;
    return setup;
}

std::optional<EarsSetup> EarsSetup::read(const std::string& path, std::string& error) {
    std::error_code code;
    if (!std::filesystem::is_regular_file(path, code)) {
        error = formatText(translate("Fichier d'oreilles « %s » : ce n'est pas un fichier ordinaire lisible."), path.c_str());
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string content;
    char buffer[65536];
    while (in && (in.read(buffer, sizeof buffer) || in.gcount() > 0)) {
        content.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (content.size() > kMaxFileBytes) {
            error = formatText(translate("Fichier d'oreilles « %s » : le fichier dépasse 1 Mo, ce n'est pas un fichier "
                                         "d'oreilles."),
                               path.c_str());
            return std::nullopt;
        }
    }
    if (in.bad()) {
        error = formatText(translate("Fichier d'oreilles « %s » : le fichier ne peut pas être lu."), path.c_str());
        return std::nullopt;
    }
    return parse(content, std::filesystem::path(path).parent_path().string(), path, error);
}

}  // namespace phonara
