// SPDX-License-Identifier: GPL-3.0-or-later
// Reads any bytes as an ears file's text (and a map written inside it as a
// map's text). Whatever the text: a refusal carries a message, and accepted
// ears written out read back as the same ears.

#include "hearing/Ears.h"
#include "implant/MapFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    phonara::Ears ears;
    std::string message;
    if (!phonara::Ears::parse(text, ears, message)) {
        check(!message.empty());
        check(ears == phonara::Ears{});
        return 0;
    }
    phonara::Ears back;
    check(phonara::Ears::parse(ears.toJson(), back, message));
    check(back == ears);
    for (const phonara::Ear* ear : {&ears.left, &ears.right}) {
        if (!ear->mapJson) continue;
        std::string error;
        if (!phonara::MapFile::parse(*ear->mapJson, "map", error)) check(!error.empty());
    }
    return 0;
}
