// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DescribeCommand.h"

#include "batch/BatchSimulator.h"
#include "batch/BuildInfo.h"
#include "implant/MapFile.h"
#include "methods/EarsDescription.h"
#include "methods/MethodsDescription.h"
#include "binaural/EarsSetup.h"

#include <optional>

namespace phonara {

bool describeProcessing(const SimParams& params, const CliOptions& options, std::FILE* out, std::string& error) {
    std::optional<ChannelLayout> layout;
    MethodsDescription::Context context;
    if (options.mapFile) {
        const std::optional<ImplantMap> map = MapFile::read(*options.mapFile, error);
        if (!map) return false;
        layout = map->layout(params);
        context.mapName = map->name;
    }
    context.version = BatchSimulator::version();
    context.build = buildCommit();
    context.seed = options.seed;
    context.noise = options.noise;
    std::optional<EarsSetup> ears;
    if (options.earsFile) {
        ears = EarsSetup::read(*options.earsFile, error);
        if (!ears) return false;
    }
    const MethodsDescription description(params, layout ? &*layout : nullptr, context);
    const auto described = [&](MethodsDescription::Language language) {
        return ears ? EarsDescription(params, *ears, context).text(language) : description.text(language);
    };
    const std::string& language = *options.describe;
    std::string text;
    if (language.empty() || language == "fr") text += described(MethodsDescription::Language::French);
    if (language.empty()) text += "\n";
    if (language.empty() || language == "en") text += described(MethodsDescription::Language::English);
    std::fputs(text.c_str(), out);
    return true;
}

}  // namespace phonara
