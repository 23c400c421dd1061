// SPDX-License-Identifier: GPL-3.0-or-later
// Anchor of the GUI library; the windows and pictures live in their own files.
namespace phonara {
int guiLibraryAnchor = 0;
}
