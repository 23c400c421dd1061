// SPDX-License-Identifier: GPL-3.0-or-later
// Reads any bytes, under a name its first byte chooses (some libraries read
// some names without a header), as a sound file's header: the length a header
// announces is bounded by the file's size, a file the loader takes has no
// header refusal, and the loader's refusals come with their messages.
// Nothing may crash, hang or allocate beyond the file.

#include "dsp/WorkingRate.h"
#include "sound/MessageSink.h"
#include "sound/SndfileDecoder.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

#define check(condition)                                                           \
    do {                                                                           \
        if (!(condition)) {                                                        \
            std::fprintf(stderr, "broken at line %d: %s\n", __LINE__, #condition); \
            std::abort();                                                          \
        }                                                                          \
    } while (false)

class Sink : public phonara::MessageSink {
public:
    void show(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

constexpr const char* kNames[] = {".wav", ".au", ".snd", ".flac", ".mp3", ".aiff", ".w64", ".raw", ".vox", ".gsm"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static std::vector<std::string> paths;
    if (paths.empty())
        for (const char* name : kNames) paths.push_back(phonara::fuzz::scratchPath(name));
    const std::string& path = paths[data[0] % kNameCount];
    phonara::fuzz::writeInput(path, data + 1, size - 1);
    const std::uint64_t bytes = size - 1;

    const std::optional<std::uint64_t> length = phonara::soundWorkingLength(path);
    // At most kFramesPerFileByte frames a byte, raised from the lowest rate.
    if (length)
        check(*length <= phonara::workingLength((bytes + 1) * phonara::kFramesPerFileByte, phonara::kMinSoundRate));

    Sink sink;
    const std::optional<phonara::Signal> sound = phonara::decodeSound(path, sink);
    if (sound) {
        check(sink.messages.empty());
        check(!phonara::wavHeaderRefusal(path).has_value());
        check(sound->rate() >= phonara::kMinSoundRate && sound->rate() <= phonara::kMaxSoundRate);
    } else if (sink.messages.size() == 1) {
        check(sink.messages[0] == "On n'a pas pu ouvrir le fichier " + path);
    } else {
        check(sink.messages.size() == 2 && sink.messages[0] == "On n'a pas pu lire le signal du fichier " + path &&
              !sink.messages[1].empty());
    }
    return 0;
}
