// SPDX-License-Identifier: GPL-3.0-or-later
#include "listening/DigitMaterial.h"

#include "i18n/Translate.h"

#include <filesystem>
#include <system_error>

namespace phonara {

std::string digitFileName(int digit) { return std::to_string(digit) + ".wav"; }

DigitMaterial findDigitMaterial(const std::string& folder) {
    namespace fs = std::filesystem;
    DigitMaterial material;
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        material.message = formatText(translate("« %s » n'est pas un dossier."), folder.c_str());
        return material;
    }
    std::string missing;
    std::array<std::string, 10> paths;
    for (int digit = 0; digit < 10; ++digit) {
        const fs::path path = fs::path(folder) / digitFileName(digit);
        if (fs::is_regular_file(path, error)) {
            paths[static_cast<std::size_t>(digit)] = path.string();
        } else {
            missing += (missing.empty() ? "" : ", ") + digitFileName(digit);
        }
    }
    if (!missing.empty()) {
        material.message = formatText(translate("Il manque dans le dossier « %s » l'enregistrement de chaque chiffre, "
                                                "nommé 0.wav à 9.wav : %s."),
                                      folder.c_str(), missing.c_str());
        return material;
    }
    material.paths = paths;
    material.ok = true;
    return material;
}

}  // namespace phonara
