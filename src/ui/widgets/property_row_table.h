// SPDX-License-Identifier: MIT
// The rows of the main window's property grid, kept as data.
#pragma once

#include <cstdint>
#include <span>

namespace lumetra::ui {

enum PropertyRowKind : std::uint8_t {
    kRowGroup = 0,   // a collapsible group
    kRowItem = 1,    // a value row mirroring one value field
    kRowOption = 2,  // an allowed value of the item before it
};

struct PropertyRow {
    char text[255];         // row name; an empty text ends the table
    std::uint8_t kind;      // PropertyRowKind
    std::int32_t controlId; // the mirrored value field (items), 0 for groups
    std::int32_t shown;     // 0: the row is not built
};

// Every row, up to and including the terminating row with an empty text.
std::span<const PropertyRow> PropertyRowTable();

// User data of the "Refresh" rows heading each group in serial mode.
inline constexpr int kRefreshRowData = 127;

}  // namespace lumetra::ui
