# Writes the bytes of the compiled catalog INPUT as a C++ array into OUTPUT (cmake -P).
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.new
"// SPDX-License-Identifier: GPL-3.0-or-later
// Generated from po/en.po at build time; not to be edited.
#include \"i18n/EnglishCatalog.h\"

namespace phonara {

namespace {
const char kBytes[] = {
    ${bytes}
};
}  // namespace

std::string_view englishCatalogBytes() { return {kBytes, sizeof kBytes}; }

}  // namespace phonara
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
