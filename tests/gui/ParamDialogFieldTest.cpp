// SPDX-License-Identifier: GPL-3.0-or-later
// The value fields of the parameter dialog: key filter, apply on focus loss,
// bell and range messages, the cancel exception.
#include <gtest/gtest.h>

#include <clocale>

#include <wx/button.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "gui/ParamDialog.h"
#include "gui/RealParamCtrl.h"
#include "gui/UIntParamCtrl.h"
#include "tests/gui/ParamDialogTestApp.h"

namespace phonara {
namespace {

using test::clickOn;
using test::focusAndSelectAll;
using test::runModal;
using test::shownMessages;
using test::typeText;

enum Field { Rate = 0, FMin, FMax, Length, NChan, NInserted, NOn, Interaction, Cutoff, Sync };

// A dialog on its own set, refreshed and ready to show, counting its bells.
struct ParamFieldTest : ::testing::Test {
    SimParams params;
    ParamDialog* dialog = nullptr;
    int bells = 0;

    void SetUp() override {
        test::clearMessages();
        dialog = new ParamDialog(nullptr, params);
        dialog->setBell([this] { ++bells; });
        dialog->Centre(wxBOTH);
        dialog->refreshControls();
    }
    void TearDown() override { dialog->Destroy(); }

    wxTextCtrl* field(int k) const { return dialog->field(k); }
    // Types `text` over the whole of field k, then clicks field `next` so that k loses the focus.
    void enterAndLeave(int k, const char* text, int next) {
        focusAndSelectAll(field(k));
        typeText(text);
        clickOn(field(next));
    }
};

// --- Conversion of the typed text ---

TEST(ParamEntryParsing, RealTextMustBeANumberUpToItsEnd) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    } const cases[] = {
        {"2000", true, 2000}, {"12.", true, 12},   {"-3", true, -3},   {".5", true, 0.5}, {"1e3", true, 1000},
        {"", false, 0},       {"-", false, 0},     {".", false, 0},    {"1-2", false, 0}, {"12,5", true, 12.5},
        {",5", true, 0.5},    {"1.2,3", false, 0}, {"1.2.3", false, 0},  {"20000", true, 20000},
    };
    for (const Case& c : cases) {
        double value = -1;
        EXPECT_EQ(parseRealEntry(c.text, value), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(ParamEntryParsing, UnsignedTextIsAWholeNumberWithin32Bits) {
    struct Case {
        const char* text;
        UIntEntry kind;
        std::uint32_t value;
    } const cases[] = {
        {"12", UIntEntry::Value, 12},
        {"0", UIntEntry::Value, 0},
        {"4294967295", UIntEntry::Value, 4294967295u},
        {"12.5", UIntEntry::Unreadable, 0},
        {"", UIntEntry::Unreadable, 0},
        {"-", UIntEntry::Unreadable, 0},
        {"1-2", UIntEntry::Unreadable, 0},
        {"-3", UIntEntry::OutOfRange, 0},
        // Wrapping around 2^32 or 2^64 must not turn these into 12.
        {"4294967308", UIntEntry::OutOfRange, 0},
        {"-4294967284", UIntEntry::OutOfRange, 0},
        {"-18446744073709551604", UIntEntry::OutOfRange, 0},
        {"99999999999999999999999", UIntEntry::OutOfRange, 0},
    };
    for (const Case& c : cases) {
        std::uint32_t value = 777;
        EXPECT_EQ(parseUIntEntry(c.text, value), c.kind) << '"' << c.text << '"';
        if (c.kind == UIntEntry::Value) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

// --- The fields in the running dialog ---

TEST_F(ParamFieldTest, KeyFilterRefusesVisiblyOnlyWhatCannotBelongToANumber) {
    runModal(*dialog, [&] {
        focusAndSelectAll(field(NChan));
        typeText("-.7");  // '-' and '.' are accepted in the unsigned fields too
        EXPECT_EQ(field(NChan)->GetValue(), "-.7");
        EXPECT_EQ(bells, 0);
        EXPECT_NE(field(NChan)->GetBackgroundColour(), ParamDialog::kRefusedKeyColour);

        // A refused key rings and shows on the field, not only by a beep.
        const int refused[] = {'a', 'Z', ' ', '+', '/'};
        for (int key : refused) {
            test::pressKey(key);
            EXPECT_EQ(field(NChan)->GetBackgroundColour(), ParamDialog::kRefusedKeyColour) << key;
        }
        EXPECT_EQ(bells, static_cast<int>(std::size(refused)));
        EXPECT_EQ(field(NChan)->GetValue(), "-.7");

        // Navigation and editing keys pass.
        for (int key : {WXK_HOME, WXK_DELETE, WXK_END, WXK_LEFT, WXK_BACK, WXK_RIGHT})
            test::pressKey(key);
        EXPECT_EQ(field(NChan)->GetValue(), "7");
        EXPECT_EQ(bells, static_cast<int>(std::size(refused)));
        typeText("8");
        EXPECT_EQ(field(NChan)->GetValue(), "78");
        clickOn(dialog->cancelButton());
    });
}

TEST_F(ParamFieldTest, TheDecimalCommaIsTheDecimalPoint) {
    runModal(*dialog, [&] {
        // "1,5" is 1.5, never 15; typed over a selection as the point would be.
        enterAndLeave(Interaction, "1,5", Rate);
        EXPECT_EQ(params.interact_decay.get(), 1.5);
        focusAndSelectAll(field(Sync));
        typeText("0,5");
        EXPECT_EQ(field(Sync)->GetValue(), "0.5");
        clickOn(field(Rate));
        test::pump(100);
        EXPECT_EQ(params.synchronization.get(), 0.5);
        EXPECT_EQ(bells, 0);
        EXPECT_TRUE(shownMessages().empty());
        clickOn(dialog->cancelButton());
    });
}

TEST_F(ParamFieldTest, EditingShortcutsWorkInTheFields) {
    runModal(*dialog, [&] {
        // Select all, then type: the whole text is replaced.
        clickOn(field(Rate));
        test::pressKey('A', wxMOD_CONTROL);
        typeText("900");
        EXPECT_EQ(field(Rate)->GetValue(), "900");

        // Copy there, paste over another field's selection.
        test::pressKey('A', wxMOD_CONTROL);
        test::pressKey('C', wxMOD_CONTROL);
        clickOn(field(Length));
        test::pressKey('A', wxMOD_CONTROL);
        test::pressKey('V', wxMOD_CONTROL);
        test::pump(200);
        EXPECT_EQ(field(Length)->GetValue(), "900");

        // Cut empties it; undo brings back what the field showed.
        test::pressKey('A', wxMOD_CONTROL);
        test::pressKey('X', wxMOD_CONTROL);
        EXPECT_EQ(field(Length)->GetValue(), "");
        test::pressKey('Z', wxMOD_CONTROL);
        EXPECT_EQ(field(Length)->GetValue(), "30.00");
        EXPECT_FALSE(field(Length)->IsModified());
        EXPECT_EQ(bells, 0);
        clickOn(dialog->cancelButton());
    });
}

struct EntryCase {
    const char* name;
    int field;
    const char* text;
    const char* message;  // expected range message, or null
    bool bell;
};

// Leaves field `k` with `text` typed into it, by clicking another field.
TEST_F(ParamFieldTest, LeavingAFieldAppliesRefusesOrBeeps) {
    const EntryCase cases[] = {
        {"rate too high", Rate, "20000", "Cette valeur doit être entre 10.0000 et 10000.0000", false},
        {"fMax below its effective floor", FMax, "400", "Cette valeur doit être entre 500.0000 et 10000.0000", false},
        {"inserted above the channels", NInserted, "20", "Cette valeur doit être entre 1 et 12", false},
        {"negative channel count", NChan, "-3", "Cette valeur doit être entre 1 et 50", false},
        {"fraction in a count", NChan, "12.5", nullptr, true},
        {"empty rate", Rate, "", nullptr, true},
        {"lone minus", Interaction, "-", nullptr, true},
        {"lone point", Sync, ".", nullptr, true},
    };
    runModal(*dialog, [&] {
        for (const EntryCase& c : cases) {
            SCOPED_TRACE(c.name);
            test::clearMessages();
            bells = 0;
            const SimParams before = params;
            const int other = c.field == Length ? Rate : Length;
            focusAndSelectAll(field(c.field));
            if (*c.text)
                typeText(c.text);
            else
                test::pressKey(WXK_DELETE);
            clickOn(field(other));

            if (c.message) {
                ASSERT_EQ(shownMessages().size(), 1u);
                EXPECT_EQ(shownMessages()[0].message, wxString::FromUTF8(c.message));
                EXPECT_EQ(shownMessages()[0].caption, "Erreur");
                EXPECT_TRUE(shownMessages()[0].style & wxICON_EXCLAMATION);
                EXPECT_TRUE(shownMessages()[0].style & wxOK);
            } else {
                EXPECT_TRUE(shownMessages().empty());
            }
            EXPECT_EQ(bells, c.bell ? 1 : 0);
            EXPECT_EQ(wxWindow::FindFocus(), field(c.field)) << "the focus comes back to the field";
            EXPECT_EQ(field(c.field)->GetValue(), wxString::FromUTF8(c.text)) << "the typed text stays";
            EXPECT_EQ(params.rate.get(), before.rate.get());
            EXPECT_EQ(params.fMax.get(), before.fMax.get());
            EXPECT_EQ(params.n_chan_ci.get(), before.n_chan_ci.get());
            EXPECT_EQ(params.n_inserted_ch.get(), before.n_inserted_ch.get());
            EXPECT_EQ(params.interact_decay.get(), before.interact_decay.get());
            EXPECT_EQ(params.synchronization.get(), before.synchronization.get());
            // Put the field right again for the next case.
            dialog->refreshControls();
        }
        clickOn(dialog->cancelButton());
    });
}

TEST_F(ParamFieldTest, AcceptedEntryIsRedisplayedWithItsRulesApplied) {
    runModal(*dialog, [&] {
        enterAndLeave(Rate, "2000", Length);
        EXPECT_EQ(params.rate.get(), 2000);
        EXPECT_EQ(field(Rate)->GetValue(), "2000.00");
        EXPECT_FALSE(field(Rate)->IsModified());

        // Lowering the channels through the field pulls the rows below it.
        enterAndLeave(NChan, "8", Length);
        EXPECT_EQ(field(NChan)->GetValue(), "8");
        EXPECT_EQ(field(NInserted)->GetValue(), "8");
        EXPECT_EQ(field(NOn)->GetValue(), "8");
        EXPECT_EQ(dialog->slider(NInserted)->GetMax(), 8);

        // Raising fMin above fMax raises fMax.
        enterAndLeave(FMin, "4000.5", Length);
        EXPECT_EQ(field(FMin)->GetValue(), "4000.5");
        enterAndLeave(FMax, "4100", Length);
        enterAndLeave(FMin, "4500", Length);
        EXPECT_EQ(field(FMax)->GetValue(), "4500.0");
        EXPECT_EQ(dialog->slider(FMax)->GetMin(), 4500);

        EXPECT_TRUE(shownMessages().empty());
        EXPECT_EQ(bells, 0);
        clickOn(dialog->okButton());
    });
    EXPECT_EQ(params.rate.get(), 2000);
    EXPECT_EQ(params.n_on.get(), 8u);
    EXPECT_EQ(params.fMax.get(), 4500);
}

TEST_F(ParamFieldTest, LeavingAFieldWhoseTextWasNotEditedDoesNothing) {
    runModal(*dialog, [&] {
        clickOn(field(Rate));
        field(Rate)->ChangeValue("5");  // not the user's doing: not marked modified
        clickOn(field(Length));
        EXPECT_EQ(params.rate.get(), 1800);
        EXPECT_EQ(field(Rate)->GetValue(), "5");
        EXPECT_TRUE(shownMessages().empty());
        EXPECT_EQ(bells, 0);
        clickOn(dialog->cancelButton());
    });
}

TEST_F(ParamFieldTest, CancelWithAnInvalidEntryClosesQuietlyAndRestores) {
    const int result = runModal(*dialog, [&] {
        enterAndLeave(Length, "12", Rate);  // an accepted change, to be undone
        EXPECT_EQ(params.length_ci.get(), 12);
        focusAndSelectAll(field(Rate));
        typeText("20000");
        clickOn(dialog->cancelButton());
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(shownMessages().empty());
    EXPECT_EQ(bells, 0);
    EXPECT_EQ(params.rate.get(), 1800);
    EXPECT_EQ(params.length_ci.get(), 30);
}

// Enter presses the default button "&OK" with the text still in the field.
TEST_F(ParamFieldTest, OkAppliesTheEntryStillBeingTyped) {
    const int result = runModal(*dialog, [&] {
        focusAndSelectAll(field(Interaction));
        typeText("0.5");
        test::pressKey(WXK_RETURN);
        test::pump(500);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(params.interact_decay.get(), 0.5);
    EXPECT_TRUE(shownMessages().empty());
}

TEST_F(ParamFieldTest, OkStaysOpenOnARefusedEntry) {
    const int result = runModal(*dialog, [&] {
        focusAndSelectAll(field(Interaction));
        typeText("500");
        test::pressKey(WXK_RETURN);
        test::pump(500);
        EXPECT_TRUE(dialog->IsModal());
        ASSERT_EQ(shownMessages().size(), 1u);
        EXPECT_EQ(shownMessages()[0].message, wxString::FromUTF8("Cette valeur doit être entre 0.0001 et 100.0000"));
        EXPECT_EQ(wxWindow::FindFocus(), field(Interaction));
        EXPECT_EQ(field(Interaction)->GetValue(), "500");
        clickOn(dialog->cancelButton());
    });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(params.interact_decay.get(), 2);
}

// The texts are C-formatted and C-parsed whatever LC_NUMERIC says.
TEST_F(ParamFieldTest, NumbersKeepTheirPointUnderACommaLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) GTEST_SKIP() << "fr_FR.UTF-8 locale not installed";
    dialog->refreshControls();
    EXPECT_EQ(field(Rate)->GetValue(), "1800.00");
    EXPECT_EQ(field(Interaction)->GetValue(), "2.0000");
    runModal(*dialog, [&] {
        enterAndLeave(Length, "25.75", Rate);
        enterAndLeave(Rate, "20000", Length);
        clickOn(dialog->cancelButton());
    });
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_EQ(shownMessages().size(), 1u);
    EXPECT_EQ(shownMessages()[0].message, wxString::FromUTF8("Cette valeur doit être entre 10.0000 et 10000.0000"));
    EXPECT_EQ(params.length_ci.get(), 30) << "restored by cancel";
}

}  // namespace
}  // namespace phonara
