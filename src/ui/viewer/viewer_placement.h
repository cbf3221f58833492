// Where the board viewer goes: beside the main window where there is room, else below it or
// over nothing that shows values, and never over the property grid.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <span>

namespace lumetra::ui {

// Everything in global (screen) coordinates.
struct ViewerPlacementInput {
    QRect mainFrame;               // the main window with its frame
    QRect keepClear;               // never covered where avoidable (the grid); may be empty
    std::span<const QRect> values; // parts that show values (the value fields); may be empty
    QSize viewerFrame;             // the viewer with its frame
    QRect available;               // the screen's available geometry
    std::span<const QRect> buttons = {};  // the main window's commands: covered only if need be
};

// Where both windows go: the main window's frame may move to make room.
struct WindowPlaces {
    QPoint main;
    QPoint viewer;
};

inline constexpr int kViewerGap = 8;  // between the two windows

// The top left corner of the viewer's frame, the main window staying where it is. In order of
// preference: right of the main window, left of it, below it, above it, each wholly on the
// screen and clear of the main window; else on the screen over as little of `values` as
// possible without touching `keepClear` (then of `buttons`), nearest to the main window's right
// edge; on a screen too small even for that, over as little of `keepClear` as possible. The
// viewer is kept on the screen wherever it fits there.
QPoint PlaceViewer(const ViewerPlacementInput& in);

// Both windows' frames. The viewer goes where PlaceViewer finds a spot clear of the main window
// or over none of its values, commands and grid. Else, where the screen holds both side by side or one
// above the other, the main window moves to make room beside or below it. Else the main window
// goes to the top of the screen and the viewer below it, its caption and upper part on the
// screen, the rest beyond the bottom (the user can move it); only a screen too short even for
// that has the viewer over the fewest values.
WindowPlaces PlaceWindows(const ViewerPlacementInput& in);

}  // namespace lumetra::ui

class QWidget;

namespace lumetra::ui {

// PlaceWindows for live windows: `main`'s frame, its property grid (control 1114) kept clear,
// its visible value fields and buttons, `viewer`'s frame size and `main`'s screen.
WindowPlaces WindowPositions(const QWidget& main, const QWidget& viewer);

}  // namespace lumetra::ui
