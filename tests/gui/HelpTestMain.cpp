// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point of the help tests: the toolkit is initialised as a GUI
// program (the help window needs a display; CTest runs this under Xvfb) and
// the tests run inside it.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>

namespace {

// A toolkit assert is a test failure, not a dialog that waits forever.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE() << "wx assert " << cond.utf8_str() << " in " << func.utf8_str() << " at " << file.utf8_str()
                  << ":" << line << ": " << msg.utf8_str();
}

class HelpTestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new HelpTestApp);  // the toolkit owns and deletes its application object
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot initialise the toolkit (no display?)\n");
        return 1;
    }
    wxSetAssertHandler(failOnAssert);
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
