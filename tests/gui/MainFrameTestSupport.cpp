// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/gui/MainFrameTestSupport.h"

#include "app/SimApp.h"
#include "gui/AboutDialog.h"
#include "gui/SoundItemData.h"

#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <typeinfo>
#include <unistd.h>

namespace phonara::test {

namespace fs = std::filesystem;

int DialogAnswers::Enter(wxDialog* dialog)
{
    SeenDialog seenDialog;
    seenDialog.title = dialog->GetTitle();
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
        seenDialog.kind = "message";
        seenDialog.message = box->GetMessage();
        seenDialog.caption = box->GetCaption();
        seenDialog.style = box->GetMessageDialogStyle();
    } else if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
        seenDialog.kind = "file";
        seenDialog.message = files->GetMessage();
        seenDialog.style = files->GetWindowStyle();
        seenDialog.directory = files->GetDirectory();
        if (files->HasFlag(wxFD_MULTIPLE)) {
            // The open dialog takes several files: its proposed name, if any, is the first.
            wxArrayString names;
            files->GetFilenames(names);
            seenDialog.filename = names.empty() ? wxString() : names[0];
        } else {
            seenDialog.filename = files->GetFilename();
        }
        seenDialog.wildcard = files->GetWildcard();
    } else if (dynamic_cast<AboutDialog*>(dialog)) {
        seenDialog.kind = "about";
    } else {
        seenDialog.kind = typeid(*dialog).name();
    }
    seen.push_back(seenDialog);
    if (answers_.empty()) {
        ++unexpected;
        ADD_FAILURE() << "unexpected dialog " << seenDialog.kind << ": " << seenDialog.message.utf8_str();
        return wxID_CANCEL;
    }
    Answer answer = std::move(answers_.front());
    answers_.pop_front();
    try {
        return answer(*dialog);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the answer did not fit the " << seenDialog.kind << " dialog: " << error.what();
        return wxID_CANCEL;
    }
}

DialogAnswers::Answer pressButton(int id)
{
    return [id](wxDialog&) { return id; };
}

DialogAnswers::Answer chooseFile(const std::string& path, std::function<void()> beforeOk)
{
    return [path, beforeOk](wxDialog& dialog) {
        auto& files = dynamic_cast<wxFileDialog&>(dialog);
        const wxString wanted = wxString::FromUTF8(path);
        files.SetPath(wanted);
        // GTK's chooser takes the path in asynchronously.
        // With wxFD_MULTIPLE (the open dialog) the one chosen path is read
        // from the list of paths.
        auto chosen = [&files] {
            if (!files.HasFlag(wxFD_MULTIPLE)) return files.GetPath();
            wxArrayString paths;
            files.GetPaths(paths);
            return paths.size() == 1 ? paths[0] : wxString();
        };
        pumpUntil([&] { return chosen() == wanted; }, 3000);
        EXPECT_EQ(chosen(), wanted);
        if (beforeOk) beforeOk();
        return int(wxID_OK);
    };
}

DialogAnswers::Answer cancel()
{
    return [](wxDialog&) { return int(wxID_CANCEL); };
}

namespace {
long long lastPump = 0;
}

long long lastPumpMillis() { return lastPump; }

void pump(int ms)
{
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    do {
        lastPump = wxGetLocalTimeMillis().GetValue();
        while (loop->Pending()) loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        while (wxTheApp->ProcessIdle()) {
        }
        wxMilliSleep(2);
    } while (wxGetLocalTimeMillis() < end);
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const wxLongLong end = wxGetLocalTimeMillis() + timeoutMs;
    while (!done()) {
        if (wxGetLocalTimeMillis() >= end) return false;
        pump(10);
    }
    return true;
}

void clickAt(const wxPoint& screenPoint)
{
    wxUIActionSimulator simulator;
    simulator.MouseMove(screenPoint);
    pump(30);
    simulator.MouseClick();
    pump(100);
}

void click(wxWindow* window)
{
    ASSERT_NE(window, nullptr);
    const wxRect rect = window->GetScreenRect();
    clickAt(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
}

void pressKey(int keyCode, int modifiers)
{
    wxUIActionSimulator simulator;
    simulator.Char(keyCode, modifiers);
    pump(100);
}

void makeWav(const fs::path& file, const std::string& format, const std::string& effect)
{
    const std::string command = "sox -n " + format + " '" + file.string() + "' " + effect;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

fs::path builtHelpFile() { return fs::path(PHONARA_BUILT_HELP_FILE); }

void ProgramTest::SetUp()
{
    previousDir_ = fs::current_path();
    char pattern[] = "/tmp/phonara-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    fs::current_path(dir);
    dialogs.Register();
    SoundDoc::resetCounters();
}

void ProgramTest::TearDown()
{
    // Other windows (the help window) first: the main window's help viewer
    // would otherwise close them as it goes.
    std::vector<wxWindow*> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    for (wxWindow* window : windows)
        if (window != frame) window->Destroy();
    pumpUntil([&] { return wxTopLevelWindows.size() <= (frameAlive() ? 1u : 0u); }, 5000);
    if (frame && frameAlive()) frame->Destroy();
    pumpUntil([] { return wxTopLevelWindows.empty(); }, 5000);
    frame = nullptr;
    dialogs.Unregister();
    EXPECT_EQ(dialogs.pendingAnswers(), 0u) << "a dialog the test expected never came";
    fs::current_path(previousDir_);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

bool ProgramTest::startProgram()
{
    auto* app = static_cast<SimApp*>(wxApp::GetInstance());
    const std::size_t before = wxTopLevelWindows.size();
    const bool started = app->OnInit();
    frame = nullptr;
    if (wxTopLevelWindows.size() > before) frame = dynamic_cast<MainFrame*>(wxTopLevelWindows.GetLast()->GetData());
    if (frame) {
        // Keep the pointer off the window: over a tool it would put the
        // tool's help into the status bar.
        wxUIActionSimulator().MouseMove(wxGetDisplaySize().x - 2, wxGetDisplaySize().y - 2);
    }
    pump(200);
    return started;
}

void ProgramTest::startWithHelpFile()
{
    fs::copy_file(builtHelpFile(), dir / "phonar.chm");
    ASSERT_TRUE(startProgram());
    ASSERT_NE(frame, nullptr);
    // Room for the sounds and their summary lines.
    frame->SetSize(20, 20, 900, 700);
    frame->Raise();
    pump(200);
    tree()->SetFocus();
    pump(100);
}

wxTreeCtrl* ProgramTest::tree() const
{
    return dynamic_cast<wxTreeCtrl*>(frame->FindWindow(MainFrame::ID_SOUND_TREE));
}

wxWindow* ProgramTest::control(int id) const { return frame->FindWindow(id); }

wxTreeItemId ProgramTest::unprocessedBranch() const { return childrenOf(tree()->GetRootItem()).at(0); }

wxTreeItemId ProgramTest::processedBranch() const { return childrenOf(tree()->GetRootItem()).at(1); }

std::vector<wxTreeItemId> ProgramTest::childrenOf(const wxTreeItemId& item) const
{
    std::vector<wxTreeItemId> children;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree()->GetFirstChild(item, cookie); child.IsOk();
         child = tree()->GetNextChild(item, cookie))
        children.push_back(child);
    return children;
}

SoundDoc* ProgramTest::soundOf(const wxTreeItemId& item) const
{
    if (!item.IsOk()) return nullptr;
    auto* data = dynamic_cast<SoundItemData*>(tree()->GetItemData(item));
    return data ? &data->sound() : nullptr;
}

wxTreeItemId ProgramTest::selection() const { return tree()->GetSelection(); }

wxString ProgramTest::label(const wxTreeItemId& item) const { return tree()->GetItemText(item); }

void ProgramTest::clickItem(const wxTreeItemId& item)
{
    tree()->EnsureVisible(item);
    pump(50);
    wxRect rect;
    ASSERT_TRUE(tree()->GetBoundingRect(item, rect, true));
    clickAt(tree()->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)));
    ASSERT_TRUE(pumpUntil([&] { return selection() == item; }, 2000));
}

bool ProgramTest::menuCommand(int id)
{
    if (!menuEnabled(id)) return false;
    frame->ProcessCommand(id);
    pump(50);
    return true;
}

bool ProgramTest::menuEnabled(int id) const { return frame->GetMenuBar()->IsEnabled(id); }

bool ProgramTest::toolEnabled(int id) const { return frame->GetToolBar()->GetToolEnabled(id); }

bool ProgramTest::frameAlive() const
{
    for (wxWindow* window : wxTopLevelWindows)
        if (window == frame) return true;
    return false;
}

wxTreeItemId ProgramTest::openSound(const fs::path& path, const std::vector<DialogAnswers::Answer>& then)
{
    const std::size_t before = childrenOf(unprocessedBranch()).size();
    dialogs.expect(chooseFile(path.string()));
    for (const DialogAnswers::Answer& answer : then) dialogs.expect(answer);
    pressKey('O', wxMOD_CONTROL);
    EXPECT_TRUE(pumpUntil([&] { return childrenOf(unprocessedBranch()).size() > before; }, 5000));
    const std::vector<wxTreeItemId> sounds = childrenOf(unprocessedBranch());
    return sounds.size() > before ? sounds.back() : wxTreeItemId();
}

wxTreeItemId ProgramTest::simulateSelected()
{
    const std::size_t before = childrenOf(processedBranch()).size();
    click(control(MainFrame::ID_SIMULATE));
    EXPECT_TRUE(pumpUntil([&] { return childrenOf(processedBranch()).size() > before; }, 20000));
    const std::vector<wxTreeItemId> results = childrenOf(processedBranch());
    return results.size() > before ? results.back() : wxTreeItemId();
}

}  // namespace phonara::test
