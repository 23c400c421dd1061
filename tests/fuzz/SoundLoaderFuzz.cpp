// SPDX-License-Identifier: GPL-3.0-or-later
// Loads any bytes as a sound file of any format, through our WAV reader or
// libsndfile: a sound comes back with no message, a usable rate, finite
// samples and at most an hour of them; a refusal comes with the open message
// alone or the read message and a reason. Nothing may crash, hang or
// allocate more than the decoded sound needs.

#include "dsp/WorkingRate.h"
#include "sound/MessageSink.h"
#include "sound/SoundFile.h"
#include "sound/SoundLoader.h"
#include "tests/fuzz/FuzzFile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Says which invariant broke before stopping.
#define check(condition) \
    do {                                                                      \
        if (!(condition)) {                                                   \
            std::fprintf(stderr, "broken at line %d: %s\n", __LINE__, #condition); \
            std::abort();                                                     \
        }                                                                     \
    } while (false)

class Sink : public phonara::MessageSink {
public:
    void show(const std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = phonara::fuzz::scratchPath(".snd");
    phonara::fuzz::writeInput(path, data, size);

    Sink sink;
    const std::optional<phonara::Signal> sound = phonara::decodeSound(path, sink);
    if (!sound) {
        check(sink.messages.size() == 1 || sink.messages.size() == 2);
        if (sink.messages.size() == 1)
            check(sink.messages[0] == "On n'a pas pu ouvrir le fichier " + path);
        else
            check(sink.messages[0] == "On n'a pas pu lire le signal du fichier " + path && !sink.messages[1].empty());
        return 0;
    }
    check(sink.messages.empty());
    check(sound->rate() >= phonara::kMinSoundRate);
    check(sound->length() <= phonara::kMaxSoundSeconds * sound->rate());
    for (std::size_t i = 0; i < sound->length(); ++i) check(std::isfinite((*sound)[i]));

    // The whole road to a document's sound, for sounds short enough to
    // convert quickly.
    if (sound->length() <= (1u << 18)) {
        const std::optional<phonara::Signal> loaded = phonara::loadSound(path, sink);
        check(loaded.has_value() && sink.messages.empty());
        // The resampler stores the rate it reached: a very short sound can
        // end some way off the target.
        check(loaded->rate() >= phonara::kWorkingRate / 2 && loaded->rate() <= 2 * phonara::kWorkingRate);
        for (std::size_t i = 0; i < loaded->length(); ++i) check(std::fabs((*loaded)[i]) <= 1.0);
    }
    return 0;
}
