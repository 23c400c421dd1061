// The value fields of the parameter dialog: key filter, apply on focus loss,
// bell and range messages, the cancel exception.
#include <gtest/gtest.h>

#include "gui/ParamDialog.h"
#include "gui/RealParamCtrl.h"
#include "gui/UIntParamCtrl.h"
#include "tests/gui/ParamDialogTestApp.h"

namespace phonara {
namespace {
}  // namespace
}  // namespace phonara
