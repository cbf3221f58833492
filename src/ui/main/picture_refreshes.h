// SPDX-License-Identifier: MIT
// Which group each refresh picture of the main window reads.
#pragma once

#include <span>

#include "module_groups.h"

namespace lumetra::ui {

struct PictureRefresh {
    int pictureId;
    GroupId group;  // every read of the group, in its order
};
std::span<const PictureRefresh> PictureRefreshes();

}  // namespace lumetra::ui
