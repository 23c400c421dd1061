// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of each desktop-program test executable: the toolkit is
// initialised once with SimApp as the application object, and every test
// starts the program again through SimApp::OnInit.
//
// Audio goes through a test ALSA configuration written here before the audio
// library starts: playback into a WAV file, capture from a raw file, or, when
// built with PHONARA_TEST_NO_AUDIO, no sound card at all.

#ifdef PHONARA_TEST_PACED
#include "tests/sound/PulseTestServer.h"
#endif
#include "app/SimApp.h"
#include "gui/SimulationRun.h"
#include "tests/gui/MainFrameTestSupport.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A toolkit assert is a test failure, not a dialog that waits forever.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE() << "wx assert " << cond.utf8_str() << " in " << func.utf8_str() << " at " << file.utf8_str()
                  << ":" << line << ": " << msg.utf8_str();
}

// Closes a native window that nobody answers (GTK's own message boxes are not
// toolkit dialogs): when this timer fires while the tests have not pumped
// events for a while, a nested modal loop holds the program, so press Escape.
class EscapeWatchdog : public wxTimer {
    // How long the program may go without the tests pumping events before a
    // window is taken to be waiting for an answer. The sanitizers make the
    // engine's work on the GUI thread (adding a long result with its
    // pictures) several times slower.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr long long kHeldMillis = 60000;
#else
    static constexpr long long kHeldMillis = 8000;
#endif
public:
    void Notify() override
    {
        // A simulation's progress window is the program at work, not a
        // window waiting for an answer: long runs (an unpaced test recording
        // can hold minutes of sound) keep it up as long as they need.
        for (const wxWindow* window : wxTopLevelWindows)
            if (window->IsShown() && window->GetLabel() == wxGetTranslation(phonara::SimulationRun::kTitle)) return;
        const long long now = wxGetLocalTimeMillis().GetValue();
        const long long last = phonara::test::lastPumpMillis();
        if (last != 0 && now - last > kHeldMillis) {
            ADD_FAILURE() << "a window nobody answered held the program; pressing Escape";
            wxUIActionSimulator().Char(WXK_ESCAPE);
        }
    }
};

fs::path writeAlsaConfig()
{
    const fs::path audioDir = fs::temp_directory_path() / ("phonara-gui-audio-" + std::to_string(getpid()));
    fs::create_directories(audioDir);
    const fs::path config = audioDir / "asound.conf";
    std::ofstream out(config);
#ifndef PHONARA_TEST_NO_AUDIO
    // 2 seconds of a slow ramp to record; playback lands in played.wav.
    {
        std::ofstream raw(audioDir / "capture.raw", std::ios::binary);
        for (int i = 0; i < 40000; ++i) {
            const auto sample = static_cast<std::int16_t>((i % 2000) * 8 - 8000);
            raw.write(reinterpret_cast<const char*>(&sample), sizeof sample);
        }
    }
    out << "pcm.null { type null }\n"
        << "pcm.playfile { type file slave.pcm \"null\" file \"" << (audioDir / "played.wav").string()
        << "\" format \"wav\" perm 0644 }\n"
        << "pcm.capfile { type file slave.pcm \"null\" file \"/dev/null\" infile \""
        << (audioDir / "capture.raw").string() << "\" format \"raw\" }\n"
        << "pcm.!default { type asym\n"
        << "  playback.pcm { type plug slave.pcm \"playfile\" }\n"
        << "  capture.pcm { type plug slave.pcm \"capfile\" } }\n";
#else
    // The default device names a sound card that does not exist.
    out << "pcm.!default { type hw card 99 }\n";
#endif
    return audioDir;
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const fs::path audioDir = writeAlsaConfig();
#ifdef PHONARA_TEST_PACED
    // The paced server points ALSA at itself; the tests skip when it is missing.
    phonara::test::PulseTestServer::instance();
#else
    setenv("ALSA_CONFIG_PATH", (audioDir / "asound.conf").c_str(), 1);
#endif
    setenv("PHONARA_TEST_AUDIO_DIR", audioDir.c_str(), 1);

    wxApp::SetInstance(new phonara::SimApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot initialise the toolkit (no display?)\n");
        return 1;
    }
    wxSetAssertHandler(failOnAssert);
    int result = 0;
    {
        wxGUIEventLoop loop;
        wxEventLoopActivator active(&loop);
        EscapeWatchdog watchdog;
        watchdog.Start(400);
        result = RUN_ALL_TESTS();
        watchdog.Stop();
    }
    wxEntryCleanup();
    std::error_code ignored;
    fs::remove_all(audioDir, ignored);
    return result;
}
