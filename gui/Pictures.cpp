// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/Pictures.h"

// The XPM files declare their arrays static; keeping them in an unnamed
// namespace as well makes sure only the pointers below leave this file.
namespace {
#include "gui/pictures/open.xpm"
#include "gui/pictures/save.xpm"
#include "gui/pictures/close.xpm"
#include "gui/pictures/configure.xpm"
#include "gui/pictures/help.xpm"
#include "gui/pictures/logo.xpm"
#include "gui/pictures/play.xpm"
#include "gui/pictures/stop.xpm"
#include "gui/pictures/record.xpm"
#include "gui/pictures/live.xpm"
#include "gui/pictures/about_upper.xpm"
#include "gui/pictures/about_lower.xpm"
#include "gui/pictures/phonar.xpm"
}  // namespace

namespace phonara::pictures {

const char* const* const open = open_xpm;
const char* const* const save = save_xpm;
const char* const* const close = close_xpm;
const char* const* const configure = configure_xpm;
const char* const* const help = help_xpm;
const char* const* const logo = logo_xpm;
const char* const* const play = play_xpm;
const char* const* const stop = stop_xpm;
const char* const* const record = record_xpm;
const char* const* const live = live_xpm;
const char* const* const aboutUpper = about_upper_xpm;
const char* const* const aboutLower = about_lower_xpm;
const char* const* const icon = phonar_xpm;

}  // namespace phonara::pictures
