// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The tree item data that holds one sound of the main window's tree. The tree
// owns its item data, so deleting an item (or the tree) deletes the sound.

#include "sound/SoundDoc.h"

#include <wx/treebase.h>

#include <memory>
#include <utility>

namespace phonara {

class SoundItemData : public wxTreeItemData {
public:
    explicit SoundItemData(std::unique_ptr<SoundDoc> sound) : sound_(std::move(sound)) {}

    SoundDoc& sound() const { return *sound_; }

private:
    std::unique_ptr<SoundDoc> sound_;  // never empty
};

}  // namespace phonara
