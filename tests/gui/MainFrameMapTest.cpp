// SPDX-License-Identifier: GPL-3.0-or-later
// The map command in the real window: the dialog's map is used by the next
// simulation and named in its summary; "Paramètres" goes back to no map.

#include "gui/FigureCanvas.h"
#include "gui/MapDialog.h"
#include "gui/ViewsFrame.h"
#include "tests/gui/MainFrameTestSupport.h"

#include <wx/treectrl.h>

#include <algorithm>
#include <cmath>

namespace phonara::test {
namespace {

namespace fs = std::filesystem;

const char* kPerimodiolar = "22 contacts, périmodiolaire, 188–7938 Hz";

class MapCommandTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        startWithHelpFile();
    }

    // The map command, the dialog set to `preset` and closed with OK.
    void chooseMap(const std::string& preset)
    {
        dialogs.expect([preset](wxDialog& shown) {
            auto& dialog = dynamic_cast<MapDialog&>(shown);
            dialog.choosePreset(preset);
            EXPECT_EQ(dialog.problem(), "");
            return wxID_OK;
        });
        ASSERT_TRUE(menuCommand(MainFrame::ID_MAP));
        pump(100);
    }

    std::vector<wxString> summaryOf(const wxTreeItemId& item) const
    {
        std::vector<wxString> lines;
        for (const wxTreeItemId& child : childrenOf(item)) lines.push_back(label(child));
        return lines;
    }
};

TEST_F(MapCommandTest, NextSimulationUsesTheMapAndItsSummaryNamesIt)
{
    const fs::path file = dir / "voix.wav";
    makeWav(file, "-r 20000 -b 16 -c 1", "synth 0.4 sine 300-3000");
    const wxTreeItemId opened = openSound(file);
    const wxTreeItemId plain = simulateSelected();

    chooseMap(kPerimodiolar);
    clickItem(opened);
    const wxTreeItemId mapped = simulateSelected();
    const std::vector<wxString> lines = summaryOf(mapped);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), L"Carte : " + wxString::FromUTF8(kPerimodiolar));
    EXPECT_NE(summaryOf(plain).back(), lines.back());
    // 22 bands against 12: another sound altogether.
    EXPECT_NE(soundOf(plain)->signal()->samples(), soundOf(mapped)->signal()->samples());

    chooseMap("Paramètres");
    clickItem(opened);
    const wxTreeItemId again = simulateSelected();
    EXPECT_EQ(summaryOf(again).size(), summaryOf(plain).size());
    EXPECT_EQ(dialogs.unexpected, 0);
}

// The views window's band map shows the map a processed sound was made
// with, whatever the current map is now.
TEST_F(MapCommandTest, BandMapShowsTheMapTheSoundWasMadeWith)
{
    const fs::path file = dir / "voix.wav";
    makeWav(file, "-r 20000 -b 16 -c 1", "synth 0.4 sine 300-3000");
    const wxTreeItemId opened = openSound(file);
    chooseMap(kPerimodiolar);
    const wxTreeItemId mapped = simulateSelected();
    chooseMap("Paramètres");
    clickItem(opened);
    const wxTreeItemId plain = simulateSelected();

    ASSERT_TRUE(menuCommand(MainFrame::ID_VIEWS));
    auto shown = [&]() -> const SoundViews* {
        ViewsFrame* views = frame->viewsWindow();
        EXPECT_TRUE(pumpUntil([&] { return views && views->upToDate(); }, 10000));
        pump(50);
        return views ? views->canvas()->views() : nullptr;
    };
    clickItem(mapped);
    const SoundViews* withMap = shown();
    ASSERT_TRUE(withMap && withMap->bands);
    EXPECT_TRUE(withMap->bands->hasMap());
    EXPECT_EQ(withMap->bands->mapName, kPerimodiolar);
    EXPECT_EQ(withMap->bands->analysis.count(), 22u);
    EXPECT_EQ(withMap->electrodogram->channelCount(), 22u);
    // A perimodiolar array on the spiral-ganglion map: its table is heard
    // somewhere else than it listens.
    double largest = 0.0;
    for (std::uint32_t k = 0; k < 22; ++k) largest = std::max(largest, std::fabs(withMap->bands->mismatchOctaves(k)));
    EXPECT_GT(largest, 0.1);

    clickItem(plain);
    const SoundViews* without = shown();
    ASSERT_TRUE(without && without->bands);
    EXPECT_FALSE(without->bands->hasMap());
    EXPECT_EQ(dialogs.unexpected, 0);
}

}  // namespace
}  // namespace phonara::test
