// SPDX-License-Identifier: GPL-3.0-or-later
// The views window driven through the real program: it follows the tree's
// selection, a processed sound shows all its pictures (and keeps them once
// its source is closed), the mouse zooms, scrolls and reports what it points
// at, and the figure is exported through the menu's dialogs.

#include "tests/gui/MainFrameTestSupport.h"

#include "gui/FigureCanvas.h"
#include "gui/ViewsFrame.h"

#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/treectrl.h>

#include <cstdlib>
#include <fstream>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

class ViewsWindowTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        startWithHelpFile();
        voix = dir / "voix.wav";
        makeWav(voix, "-r 20000 -b 16 -c 1", "synth 0.6 sine 300-2500 sine 900 vol 0.5");
    }

    ViewsFrame* views() const { return frame->viewsWindow(); }
    const SoundViews* shown()
    {
        EXPECT_TRUE(pumpUntil([&] { return views()->upToDate(); }, 10000));
        pump(50);
        return views()->canvas()->views();
    }
    void figureCommand(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(views());
        views()->ProcessWindowEvent(event);
        pump(50);
    }

    fs::path voix;
};

// Types `path` in the export dialog with the file type `filterIndex` chosen
// (0 PNG, 1 SVG, 2 PDF).
DialogAnswers::Answer chooseFigure(const fs::path& path, int filterIndex)
{
    return [path, filterIndex](wxDialog& dialog) {
        auto& files = dynamic_cast<wxFileDialog&>(dialog);
        const wxString wanted = wxString::FromUTF8(path.string());
        files.SetPath(wanted);
        pumpUntil([&] { return files.GetPath() == wanted; }, 3000);
        files.SetFilterIndex(filterIndex);
        pumpUntil([&] { return files.GetFilterIndex() == filterIndex; }, 3000);
        EXPECT_EQ(files.GetFilterIndex(), filterIndex);
        return int(wxID_OK);
    };
}

std::string head(const fs::path& file, std::size_t n)
{
    std::ifstream in(file, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    return bytes;
}

TEST_F(ViewsWindowTest, FollowsTheSelectionAndShowsAllPicturesOfAProcessedSound)
{
    ASSERT_TRUE(menuEnabled(MainFrame::ID_VIEWS));
    const wxTreeItemId opened = openSound(voix);
    EXPECT_EQ(views(), nullptr);
    pressKey('I', wxMOD_CONTROL);
    ASSERT_TRUE(pumpUntil([&] { return views() && views()->IsShown(); }, 3000));
    const SoundViews* plain = shown();
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->processed());
    EXPECT_EQ(plain->name, "voix.wav");
    EXPECT_NEAR(plain->duration, 0.6, 1e-9);
    EXPECT_GT(plain->own->frameCount(), 0u);
    // The real clicks below go to the main window, under the new one.
    frame->Raise();
    pump(200);

    const wxTreeItemId processed = simulateSelected();
    const SoundViews* result = shown();
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->processed());
    EXPECT_EQ(result->name, "voix_cis0.wav");
    EXPECT_EQ(result->sourceName, "voix.wav");
    EXPECT_EQ(result->source->frameCount(), result->own->frameCount());
    EXPECT_GT(result->electrodogram->pattern()->frameCount(), 0u);
    EXPECT_EQ(result->bands->analysis.count(), result->electrodogram->channelCount());
    EXPECT_EQ(views()->GetTitle(), L"Vues : voix_cis0.wav");

    // A summary line stands for its sound; a branch shows nothing.
    tree()->Expand(processed);
    pump(50);
    clickItem(childrenOf(processed).at(1));
    EXPECT_EQ(shown(), result);
    clickItem(processedBranch());
    EXPECT_EQ(shown(), nullptr);
    clickItem(opened);
    EXPECT_FALSE(shown()->processed());

    // Closing the source keeps the processed sound's pictures.
    ASSERT_TRUE(menuCommand(wxID_CLOSE));
    clickItem(processed);
    const SoundViews* orphan = shown();
    ASSERT_NE(orphan, nullptr);
    ASSERT_TRUE(orphan->processed());
    EXPECT_GT(orphan->source->frameCount(), 0u);
}

TEST_F(ViewsWindowTest, ABranchThenASoundIsNotShownBeforeItsPicturesComeAndTheTitleFollowsARename)
{
    const wxTreeItemId opened = openSound(voix);
    const wxTreeItemId processed = simulateSelected();
    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));
    ASSERT_NE(shown(), nullptr);
    frame->Raise();
    pump(200);

    // The branch shows its message at once; the sound selected next is not
    // shown until its pictures arrive.
    tree()->SelectItem(processedBranch());
    EXPECT_TRUE(views()->upToDate());
    EXPECT_EQ(views()->canvas()->views(), nullptr);
    tree()->SelectItem(opened);
    EXPECT_FALSE(views()->upToDate());
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->name, "voix.wav");

    // Saved under another name: the title and the figure's heading follow.
    clickItem(processed);
    ASSERT_NE(shown(), nullptr);
    const fs::path renamed = dir / "seance.wav";
    dialogs.expect(chooseFile(renamed.string()));
    pressKey('S', wxMOD_CONTROL | wxMOD_SHIFT);
    ASSERT_TRUE(pumpUntil([&] { return fs::exists(renamed); }, 3000));
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->name, "seance.wav");
    EXPECT_EQ(views()->GetTitle(), L"Vues : seance.wav");
}

TEST_F(ViewsWindowTest, OpensWithinTheScreenBesideTheMainWindowWithPlayStopAndLiveOfItsOwn)
{
    const wxTreeItemId opened = openSound(voix);
    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));
    ASSERT_NE(views(), nullptr);
    pump(200);
    const wxRect area = wxDisplay(0u).GetClientArea();
    const wxRect shownAt = views()->GetScreenRect();
    EXPECT_TRUE(area.Contains(shownAt)) << shownAt.x << "," << shownAt.y << " " << shownAt.width << "x"
                                        << shownAt.height;
    // The main window's tree and buttons start at its left: never covered.
    EXPECT_GE(shownAt.x, frame->GetScreenRect().x + frame->GetSize().x / 2);

    // Play and Stop from the views window act on the selected sound.
    EXPECT_EQ(selection(), opened);
    const fs::path played = fs::path(std::getenv("PHONARA_TEST_AUDIO_DIR")) / "played.wav";
    std::error_code ignored;
    fs::remove(played, ignored);
    views()->ProcessCommand(ViewsFrame::ID_PLAY);
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(played) && fs::file_size(played) > 44 + 2 * 5000; }, 5000));
    views()->ProcessCommand(ViewsFrame::ID_STOP);
    EXPECT_TRUE(pumpUntil([&] { return control(MainFrame::ID_PLAY)->IsEnabled(); }, 3000));

    // Live listening starts from there as well: its first question comes.
    dialogs.expect(cancel());
    views()->ProcessCommand(ViewsFrame::ID_LIVE);
    pump(100);
    EXPECT_EQ(dialogs.seen.size(), 2u);
}

TEST_F(ViewsWindowTest, WheelZoomsDragScrollsAndHoverNamesTheChannel)
{
    openSound(voix);
    simulateSelected();
    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));
    ASSERT_NE(shown(), nullptr);
    FigureCanvas* canvas = views()->canvas();
    views()->SetSize(1000, 700);
    pump(100);
    const wxSize size = canvas->GetClientSize();
    const FigureLayout layout = FigureLayout::arrange(*canvas->views(), size.x, size.y,
                                                      canvas->pointScale(), canvas->span());
    const Rect e = layout.panel(PanelKind::Electrodogram)->plot;
    const int x = int(e.x + e.w / 2);

    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetPosition({x, int(e.y + e.h / 2)});
    wheel.m_wheelRotation = 120 * 3;
    wheel.m_wheelDelta = 120;
    canvas->ProcessWindowEvent(wheel);
    const TimeSpan zoomed = canvas->span();
    EXPECT_NEAR(zoomed.end - zoomed.begin, 0.6 * 0.512, 1e-6);
    EXPECT_NEAR((zoomed.begin + zoomed.end) / 2, 0.3, 0.01);  // around the pointer
    EXPECT_TRUE(canvas->zoomed());

    // A drag to the right moves the span back in time.
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetPosition({x, int(e.y + 5)});
    down.SetLeftDown(true);
    canvas->ProcessWindowEvent(down);
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition({x + 100, int(e.y + 5)});
    move.SetLeftDown(true);
    canvas->ProcessWindowEvent(move);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition({x + 100, int(e.y + 5)});
    canvas->ProcessWindowEvent(up);
    EXPECT_LT(canvas->span().begin, zoomed.begin);
    EXPECT_NEAR(canvas->span().end - canvas->span().begin, zoomed.end - zoomed.begin, 1e-9);

    // Hovering the lowest row names channel 1 in the window's own status bar.
    wxMouseEvent hover(wxEVT_MOTION);
    hover.SetPosition({x, int(e.y + e.h - 2)});
    canvas->ProcessWindowEvent(hover);
    const wxString text = views()->GetStatusBar()->GetStatusText(0);
    EXPECT_TRUE(text.StartsWith(L"Temps : ")) << text.utf8_str().data();
    EXPECT_NE(text.Find(L"Canal 1 : analyse"), wxNOT_FOUND) << text.utf8_str().data();
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0).Find(L"Canal"), wxNOT_FOUND);

    wxMouseEvent twice(wxEVT_LEFT_DCLICK);
    canvas->ProcessWindowEvent(twice);
    EXPECT_FALSE(canvas->zoomed());
    pump(50);
}

TEST_F(ViewsWindowTest, TextsGrowWhenTheWindowIsMadeLargeForAProjector)
{
    openSound(voix);
    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));
    ASSERT_NE(shown(), nullptr);
    FigureCanvas* canvas = views()->canvas();
    views()->SetSize(900, 600);
    pump(100);
    EXPECT_EQ(canvas->pointScale(), FigureCanvas::kScreenPointScale);
    views()->SetSize(wxGetDisplaySize());  // as maximised on the 1280 x 1024 test screen
    pump(100);
    const wxSize size = canvas->GetClientSize();
    ASSERT_GT(size.x, FigureCanvas::kBaseWidth);
    ASSERT_GT(size.y, FigureCanvas::kBaseHeight);
    EXPECT_GT(canvas->pointScale(), FigureCanvas::kScreenPointScale * 1.2);
    // The hover still finds the panels of the larger layout.
    const FigureLayout layout = FigureLayout::arrange(*canvas->views(), size.x, size.y, canvas->pointScale(),
                                                      canvas->span());
    EXPECT_GT(layout.pointScale, FigureCanvas::kScreenPointScale);
}

TEST_F(ViewsWindowTest, ExportWritesTheWholeSoundOrTheSpanShown)
{
    openSound(voix);
    simulateSelected();
    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));
    ASSERT_NE(shown(), nullptr);

    // Whole sound: straight to the file dialog, PNG by default.
    const fs::path png = dir / "figure.png";
    dialogs.expect(chooseFile(png.string()));
    figureCommand(ViewsFrame::ID_EXPORT_FIGURE);
    ASSERT_EQ(dialogs.seen.size(), 2u);  // the open dialog, then this one
    EXPECT_EQ(dialogs.seen[1].kind, "file");
    EXPECT_EQ(dialogs.seen[1].filename, L"voix_cis0.png");
    EXPECT_NE(dialogs.seen[1].wildcard.Find(L"*.svg"), wxNOT_FOUND);
    std::ifstream in(png, std::ios::binary);
    std::string magic(8, '\0');
    in.read(magic.data(), 8);
    EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");

    // Zoomed: asked which span first; the span shown goes to a PDF.
    views()->canvas()->setSpan({0.1, 0.2});
    const fs::path pdf = dir / "zoom.pdf";
    dialogs.expect(pressButton(wxID_NO));
    dialogs.expect(chooseFigure(pdf, 2));
    figureCommand(ViewsFrame::ID_EXPORT_FIGURE);
    ASSERT_EQ(dialogs.seen.size(), 4u);
    EXPECT_EQ(dialogs.seen[2].kind, "message");
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_GT(fs::file_size(pdf), 1000u);

    // A folder that does not exist: a message, nothing written.
    dialogs.expect(pressButton(wxID_OK));
    EXPECT_FALSE(views()->exportFigure(wxString::FromUTF8((dir / "absent" / "f.svg").string()), true));
    ASSERT_EQ(dialogs.seen.size(), 5u);
    EXPECT_NE(dialogs.seen[4].message.Find(L"On n'a pas pu écrire la figure"), wxNOT_FOUND);
    EXPECT_EQ(dialogs.unexpected, 0);
}

TEST_F(ViewsWindowTest, ExportWritesTheChosenTypeAndAsksBeforeReplacingWhateverWasTyped)
{
    openSound(voix);
    simulateSelected();
    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));
    ASSERT_NE(shown(), nullptr);
    const fs::path svg = dir / "entier.svg";
    std::ofstream(svg) << "ancien";

    // "entier" or "entier.png" with SVG chosen both mean entier.svg, which
    // exists: asked first; No and Escape keep it.
    for (const char* typed : {"entier", "entier.png"}) {
        for (const int answer : {int(wxID_NO), int(wxID_CANCEL)}) {
            SCOPED_TRACE(typed);
            dialogs.seen.clear();
            dialogs.expect(chooseFigure(dir / typed, 1));
            dialogs.expect(pressButton(answer));
            figureCommand(ViewsFrame::ID_EXPORT_FIGURE);
            ASSERT_EQ(dialogs.seen.size(), 2u);
            EXPECT_EQ(dialogs.seen[1].message, L"Le fichier " + wxString::FromUTF8(svg.string()) +
                                                   L" existe déjà. Voulez-vous le remplacer ?");
            EXPECT_EQ(dialogs.seen[1].style & (wxYES_NO | wxNO_DEFAULT), wxYES_NO | wxNO_DEFAULT);
            EXPECT_EQ(head(svg, 6), "ancien");
            EXPECT_FALSE(fs::exists(dir / "entier.png"));
        }
    }
    dialogs.expect(chooseFigure(dir / "entier", 1));
    dialogs.expect(pressButton(wxID_YES));
    figureCommand(ViewsFrame::ID_EXPORT_FIGURE);
    EXPECT_NE(head(svg, 200).find("<svg"), std::string::npos);

    // A new name takes the extension of the type chosen; no question.
    const struct {
        const char* typed;
        int type;
        const char* written;
        std::string magic;
    } cases[] = {
        {"a", 0, "a.png", "\x89PNG"},
        {"b.svg", 2, "b.pdf", "%PDF"},
        {"c.1", 2, "c.1.pdf", "%PDF"},
    };
    for (const auto& c : cases) {
        dialogs.seen.clear();
        dialogs.expect(chooseFigure(dir / c.typed, c.type));
        figureCommand(ViewsFrame::ID_EXPORT_FIGURE);
        EXPECT_EQ(dialogs.seen.size(), 1u) << c.typed;
        EXPECT_EQ(head(dir / c.written, c.magic.size()), c.magic) << c.typed;
    }
    EXPECT_FALSE(fs::exists(dir / "b.svg"));
    EXPECT_EQ(dialogs.unexpected, 0);
}

}  // namespace
}  // namespace phonara::test
