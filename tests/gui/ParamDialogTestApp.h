// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Harness of the parameter dialog's tests: a real wx application under Xvfb,
// real key and mouse events through wxUIActionSimulator, message boxes
// answered and recorded by a modal-dialog hook, toolkit asserts turned into
// test failures, and a bell counter.

#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/string.h>

namespace phonara::test {

struct ShownMessage {
    wxString caption;
    wxString message;
    long style = 0;
};

// Message boxes shown since the last clearMessages(); each was answered with OK
// without ever appearing.
const std::vector<ShownMessage>& shownMessages();
void clearMessages();

// Runs the toolkit's event loop for about `ms` milliseconds.
void pump(int ms = 60);

// Shows `dialog` modally, runs `script` once the modal loop is running, and
// returns the modal result. If the script leaves the dialog open, it is ended
// with wxID_ABORT so a test can tell "still open" from OK and cancel.
int runModal(wxDialog& dialog, const std::function<void()>& script);

// Real input through the X server.
void clickOn(wxWindow* window);
void typeText(const char* text);
void pressKey(int keyCode, int modifiers = 0);
// Gives `window` the keyboard focus the way a click does, then selects its
// whole text (for a text field) so that typing replaces it.
void focusAndSelectAll(wxWindow* window);

}  // namespace phonara::test
