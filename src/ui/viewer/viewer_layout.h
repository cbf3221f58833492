// SPDX-License-Identifier: MIT
// Arrangement of the board viewer's controls: the three groups, versions, buttons, event list,
// each at its rectangle in dialog units.
#pragma once

#include <span>

#include "dialog_units.h"
#include "viewer_placement.h"

class QDialog;
class QListWidget;

namespace lumetra::ui {

// The viewer's size in dialog units.
inline constexpr int kViewerWidthDu = 220;
inline constexpr int kViewerHeightDu = 239;

// A value field with its label; every value starts as "-".
struct ViewerField {
    int id;
    const char* label;
};

// The viewer's value fields, in the order of their groups.
std::span<const ViewerField> ViewerFields();

// Builds every control of the viewer inside `viewer`, each tagged with its control id, and
// returns the event list. The viewer takes its parent's font, where it has a parent;
// the controls sit on a page of the template's size in that font's dialog units, in a scroll
// area, and the viewer is that size, or smaller where its screen needs it (then the page
// scrolls). Value fields too narrow for a text show it cut with "…" and whole in their tooltip.
QListWidget* BuildViewerControls(QDialog& viewer);

}  // namespace lumetra::ui
