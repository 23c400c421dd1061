// SPDX-License-Identifier: GPL-3.0-or-later
// The map dialog with real controls under Xvfb: presets, edits, the electrode
// table, saving and reopening a map.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <wx/bitmap.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "gui/CochleaPanel.h"
#include "gui/MapDialog.h"
#include "views/BandMap.h"
#include "implant/MapPresets.h"
#include "tests/gui/ParamDialogTestApp.h"

namespace phonara {
namespace {

const std::string kPerimodiolar = "22 contacts, périmodiolaire, 188–7938 Hz";

void choose(wxChoice* choice, int index) {
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->ProcessWindowEvent(event);
}

wxString cell(wxListCtrl* table, long row, int column) { return table->GetItemText(row, column); }

struct MapDialogTest : ::testing::Test {
    SimParams params;
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("phonara-mapdialog-" + std::to_string(::getpid()));
    void SetUp() override {
        test::clearMessages();
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(MapDialogTest, ShowsTheParametersMapThenAPreset) {
    auto* dialog = new MapDialog(nullptr, ImplantMap::fromParams(params), params);
    EXPECT_EQ(dialog->presetChoice()->GetStringSelection(), wxString::FromUTF8("Paramètres"));
    EXPECT_EQ(dialog->electrodeTable()->GetItemCount(), 12);
    EXPECT_EQ(cell(dialog->electrodeTable(), 0, 2), "300");

    dialog->choosePreset(kPerimodiolar);
    wxListCtrl* table = dialog->electrodeTable();
    ASSERT_EQ(table->GetItemCount(), 22);
    EXPECT_EQ(cell(table, 0, 2), "188");
    EXPECT_EQ(cell(table, 21, 3), "7938");
    EXPECT_EQ(cell(table, 5, 1), wxString::FromUTF8("allumée"));
    // The mismatch: log2(place / the band's geometric centre), signed.
    for (long row = 0; row < 22; ++row) {
        double low, high, place, mismatch;
        ASSERT_TRUE(cell(table, row, 2).ToCDouble(&low) && cell(table, row, 3).ToCDouble(&high) &&
                    cell(table, row, 4).ToCDouble(&place) && cell(table, row, 5).ToCDouble(&mismatch));
        EXPECT_NEAR(mismatch, std::log2(place / std::sqrt(low * high)), 0.01) << row;
    }
    dialog->Destroy();
}

TEST_F(MapDialogTest, EditedMapIsSavedAndReopened) {
    auto* dialog = new MapDialog(nullptr, *MapPresets::find(kPerimodiolar, params), params);
    dialog->offField()->SetValue("3, 9");
    choose(dialog->offModeChoice(), 1);  // trou
    EXPECT_EQ(dialog->problem(), "");
    EXPECT_EQ(cell(dialog->electrodeTable(), 2, 1), wxString::FromUTF8("éteinte"));
    EXPECT_EQ(cell(dialog->electrodeTable(), 2, 2), "");
    EXPECT_EQ(dialog->map().off, (std::vector<int>{3, 9}));
    const std::string path = (dir / "lea.json").string();
    ASSERT_TRUE(dialog->saveTo(path));
    dialog->Destroy();

    auto* reopened = new MapDialog(nullptr, ImplantMap::fromParams(params), params);
    ASSERT_TRUE(reopened->openFrom(path));
    EXPECT_EQ(reopened->map().off, (std::vector<int>{3, 9}));
    EXPECT_EQ(reopened->map().offMode, ImplantMap::OffMode::Trou);
    EXPECT_EQ(reopened->contactsField()->GetValue(), 22);
    EXPECT_EQ(reopened->offField()->GetValue(), "3, 9");
    EXPECT_EQ(cell(reopened->electrodeTable(), 8, 1), wxString::FromUTF8("éteinte"));
    reopened->Destroy();
}

TEST_F(MapDialogTest, BadFieldsAndBadFilesAreRefused) {
    auto* dialog = new MapDialog(nullptr, *MapPresets::find(kPerimodiolar, params), params);
    const ImplantMap before = dialog->map();
    dialog->offField()->SetValue("40");
    EXPECT_NE(dialog->problem().find("\"off\""), std::string::npos);
    EXPECT_FALSE(dialog->FindWindow(wxID_OK)->IsEnabled());
    EXPECT_EQ(dialog->map().off, before.off);  // the last good map stays
    dialog->offField()->SetValue("");
    EXPECT_TRUE(dialog->FindWindow(wxID_OK)->IsEnabled());

    const std::string bad = (dir / "mauvaise.json").string();
    FILE* f = std::fopen(bad.c_str(), "w");
    std::fputs("{\"format\": \"phonara-map\", \"version\": 9}", f);
    std::fclose(f);
    EXPECT_FALSE(dialog->openFrom(bad));
    ASSERT_EQ(test::shownMessages().size(), 1u);
    EXPECT_TRUE(test::shownMessages()[0].message.Contains("mauvaise.json"));
    EXPECT_TRUE(test::shownMessages()[0].message.Contains("\"version\""));
    dialog->Destroy();
}

// The colour drawn at the centre of each contact of the dialog's cochlea.
std::vector<wxColour> contactColours(MapDialog* dialog, std::vector<wxPoint>& centres) {
    const wxSize size(260, 260);
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        dialog->cochleaDrawing()->render(dc, size);
    }
    const wxImage image = bitmap.ConvertToImage();
    centres = dialog->cochleaDrawing()->contactPixels(size);
    std::vector<wxColour> colours;
    for (const wxPoint& p : centres)
        colours.emplace_back(image.GetRed(p.x, p.y), image.GetGreen(p.x, p.y), image.GetBlue(p.x, p.y));
    return colours;
}

TEST_F(MapDialogTest, CochleaShowsTheContactsAtTheirPlacesColouredByMismatch) {
    auto* dialog = new MapDialog(nullptr, *MapPresets::find(kPerimodiolar, params), params);
    choose(dialog->offModeChoice(), 1);  // trou: the table keeps its 23 edges
    dialog->offField()->SetValue("5");
    ASSERT_EQ(dialog->problem(), "");
    std::vector<wxPoint> centres;
    const std::vector<wxColour> colours = contactColours(dialog, centres);
    ASSERT_EQ(centres.size(), 22u);
    const std::vector<double> mismatch = dialog->map().contactMismatchOctaves(params);
    for (std::size_t i = 0; i < 22; ++i) {
        if (i == 4) {
            // Switched off: an empty ring.
            EXPECT_EQ(colours[i], *wxWHITE);
            continue;
        }
        const Rgb expected = BandMap::mismatchColour(mismatch[i]);
        EXPECT_EQ(colours[i], wxColour(expected.r, expected.g, expected.b)) << "contact " << i + 1;
    }
    // Contact 1 lies deepest: nearest the centre of the spiral.
    const wxPoint middle(130, 130);
    auto distance = [&](const wxPoint& p) { return std::hypot(p.x - middle.x, p.y - middle.y); };
    EXPECT_LT(distance(centres[0]), distance(centres[21]));

    // A deeper insertion moves the array further in.
    dialog->insertionField()->SetValue("720");
    ASSERT_EQ(dialog->problem(), "");
    std::vector<wxPoint> deeper;
    contactColours(dialog, deeper);
    EXPECT_LT(distance(deeper[0]), distance(centres[0]));
    // A bad field leaves the spiral without contacts.
    dialog->offField()->SetValue("40");
    EXPECT_TRUE(dialog->cochleaDrawing()->contactPixels({260, 260}).empty());
    dialog->Destroy();
}

TEST_F(MapDialogTest, PositionsOfAMapFileHoldUntilTheSpacingIsEdited) {
    ImplantMap map;
    map.contacts = 4;
    map.positionsMm = {0, 1.5, 4, 5};
    map.spacingMm = 5.0 / 3.0;
    auto* dialog = new MapDialog(nullptr, map, params);
    dialog->offField()->SetValue("2");
    ASSERT_EQ(dialog->problem(), "");
    EXPECT_EQ(dialog->map().positionsMm, map.positionsMm);
    wxTextCtrl* spacing = nullptr;
    for (wxWindow* child : dialog->GetChildren())
        if (auto* text = dynamic_cast<wxTextCtrl*>(child); text && text->GetValue().StartsWith("1.6666")) spacing = text;
    ASSERT_NE(spacing, nullptr);
    spacing->SetValue("2");
    ASSERT_EQ(dialog->problem(), "");
    EXPECT_TRUE(dialog->map().positionsMm.empty());
    EXPECT_EQ(dialog->map().contactPositionsMm(), (std::vector<double>{0, 2, 4, 6}));
    dialog->Destroy();
}

}  // namespace
}  // namespace phonara
