// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/gui/ParamDialogTestApp.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

namespace phonara::test {

namespace {

std::vector<ShownMessage> gMessages;

// Answers message boxes without showing them; lets every other dialog run.
class MessageBoxAnswerer : public wxModalDialogHook {
protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            gMessages.push_back({box->GetCaption(), box->GetMessage(), box->GetMessageDialogStyle()});
            return wxID_OK;
        }
        return wxID_NONE;
    }
};

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
    ADD_FAILURE() << "wx assert at " << file << ":" << line << " in " << func << ": " << cond << " " << msg;
}

class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

}  // namespace

const std::vector<ShownMessage>& shownMessages() { return gMessages; }
void clearMessages() { gMessages.clear(); }

void pump(int ms) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    do {
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
    wxTheApp->Yield(true);
}

int runModal(wxDialog& dialog, const std::function<void()>& script) {
    // A script that waits on a dialog which never reacts must not hang the run.
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) {
        ADD_FAILURE() << "dialog still open after 60 s";
        if (dialog.IsModal()) dialog.EndModal(wxID_ABORT);
    });
    watchdog.StartOnce(60000);
    dialog.CallAfter([&dialog, &script] {
        // Keyboard input goes to the window under the pointer on a bare X server.
        wxUIActionSimulator sim;
        sim.MouseMove(dialog.GetScreenRect().GetTopLeft() + wxPoint(5, 5));
        dialog.Raise();
        pump(150);
        script();
        pump();
        if (dialog.IsModal()) dialog.EndModal(wxID_ABORT);
    });
    return dialog.ShowModal();
}

void clickOn(wxWindow* window) {
    wxUIActionSimulator sim;
    sim.MouseMove(window->GetScreenRect().GetPosition() + window->GetSize() / 2);
    pump(30);
    sim.MouseDown();
    pump(30);
    sim.MouseUp();
    pump();
}

void typeText(const char* text) {
    wxUIActionSimulator sim;
    sim.Text(text);
    pump();
}

void pressKey(int keyCode, int modifiers) {
    wxUIActionSimulator sim;
    sim.Char(keyCode, modifiers);
    pump();
}

void focusAndSelectAll(wxWindow* window) {
    clickOn(window);
    if (auto* text = dynamic_cast<wxTextCtrl*>(window)) text->SelectAll();
    pump(30);
}

}  // namespace phonara::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new phonara::test::TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 2;
    wxSetAssertHandler(phonara::test::failOnAssert);
    phonara::test::MessageBoxAnswerer answerer;
    answerer.Register();
    const int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
