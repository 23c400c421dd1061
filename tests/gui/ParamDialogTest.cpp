// The parameter dialog with a real set: display, sliders, radio boxes, the
// two buttons and the close guard.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include "gui/ParamDialog.h"
#include "tests/gui/ParamDialogTestApp.h"

namespace phonara {
namespace {

using test::runModal;

TEST(ParamDialogTest, DefaultSetIsShownInEveryControl) {
    SimParams params;
    auto* dialog = new ParamDialog(nullptr, params);
    dialog->refreshControls();
    const char* expected[] = {"1800.00", "300.0", "8500.0", "30.00", "12", "12", "12", "2.0000", "2000.0", "1.00"};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(dialog->field(k)->GetValue(), expected[k]) << "field " << 10 + k;
    EXPECT_EQ(dialog->slider(7)->GetValue(), 716);
    dialog->Destroy();
}

}  // namespace
}  // namespace phonara
