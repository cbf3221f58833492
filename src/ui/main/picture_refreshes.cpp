// SPDX-License-Identifier: MIT
// The refresh pictures in the corners of the main window's groups.
#include "picture_refreshes.h"

#include <vector>

#include "main_window_layout.h"

namespace lumetra::ui {

std::span<const PictureRefresh> PictureRefreshes() {
    // Each group box has its picture.
    static const std::vector<PictureRefresh> pictures = [] {
        std::vector<PictureRefresh> p;
        for (const BoxPlace& box : MainWindowBoxes()) p.push_back({box.pictureId, box.group});
        return p;
    }();
    return pictures;
}

}  // namespace lumetra::ui
