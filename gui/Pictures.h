// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's compiled-in pictures, as XPM image data (one array of strings
// per picture, each with one transparent colour). Use them as
// wxBitmap(pictures::open) or wxIcon(pictures::icon). The pictures are drawn by
// scripts/make-pictures, which writes gui/pictures/*.xpm.
namespace phonara::pictures {

extern const char* const* const open;       // 32 x 32, tool "Ouvrir"
extern const char* const* const save;       // 32 x 32, tool "Sauvegarder"
extern const char* const* const close;      // 32 x 32, tool "Fermer"
extern const char* const* const configure;  // 32 x 32, tool "Configurer"
extern const char* const* const help;       // 32 x 32, tool "Aide"
extern const char* const* const logo;       // 207 x 50, logo in the toolbar
extern const char* const* const play;       // 33 x 33, play button
extern const char* const* const stop;       // 33 x 33, stop button
extern const char* const* const record;     // 33 x 33, record button
extern const char* const* const live;       // 33 x 33, live listening button
extern const char* const* const aboutUpper; // 70 x 70, about box
extern const char* const* const aboutLower; // 80 x 80, about box
extern const char* const* const icon;       // 32 x 32, the program's icon

}  // namespace phonara::pictures
