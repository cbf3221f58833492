// SPDX-License-Identifier: MIT
// Arrangement of the main window's controls: group boxes, buttons and the grid strip, each at
// its rectangle in dialog units.
#pragma once

#include <span>
#include <vector>

#include "dialog_units.h"
#include "module_groups.h"

class QDialog;

namespace lumetra::ui {

class PropertyGrid;

// The window's size in dialog units, without menu bar and status line.
inline constexpr int kMainWindowWidthDu = 802;
inline constexpr int kMainWindowHeightDu = 335;

// A value field in its group box: the label left of it, and maybe a button beside it.
// What a value row needs beyond its field's description: an id for its label (rows that are
// hidden at start) or a button beside the value.
struct RowExtra {
    int valueId;
    int labelId;  // 0 when the label needs no id
    int besideId;  // 0: no button beside the value
    const char* besideText;
};

struct ButtonPlace {
    int id;
    const char* text;
    DuRect rect;  // in the window; unused for the buttons at the foot of a group box
};

struct BoxPlace {
    GroupId group;  // gives the caption
    int boxId;      // 0 when the box needs no id
    int pictureId;
    DuRect rect;
    // The widest text the value column must show whole, whatever the font (null: none).
    const char* widestValue;
    std::span<const ButtonPlace> buttons;  // in a row at the foot of the box, right-aligned
};

std::span<const BoxPlace> MainWindowBoxes();
// The buttons outside the groups, at their own rectangles.
std::span<const ButtonPlace> MainWindowCommandButtons();

// Where the controls go, in dialog units: the template's rectangles, except that a box whose
// group has more rows than the template holds is as much taller, and whatever lies below it in
// its column moves down as far. The grid and the window grow with the lowest control.
struct MainWindowPlaces {
    std::vector<DuRect> boxes;     // in MainWindowBoxes() order
    std::vector<DuRect> commands;  // in MainWindowCommandButtons() order
    DuRect autoRefresh;
    DuRect grid;
    int heightDu;
};
// `rows[i]`: the value rows of box i; the group description's when empty.
MainWindowPlaces PlaceMainWindow(std::span<const int> rows = {});

// Rows inside a group box, in dialog units from the box's top left corner.
inline constexpr int kBoxInsetDu = 5;    // left and right, inside the frame
inline constexpr int kRowTopDu = 13;     // first row, below the caption
inline constexpr int kRowPitchDu = 12;
inline constexpr int kRowHeightDu = 8;
inline constexpr int kColumnGapDu = 3;   // between label and value

// Creates every control of the main window inside `dialog`, tagged with its control id, at its
// place converted with the dialog font's units, on a page in a scroll area. The font is first
// made small enough for the window to fit its screen, down to a readable size; past that the
// page scrolls. Gives the dialog a vertical layout holding the scroll area, to which a menu
// bar and lines below may be added. Returns the grid.
PropertyGrid* BuildMainWindowControls(QDialog& dialog);

}  // namespace lumetra::ui
