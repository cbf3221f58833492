// Where the board viewer goes: beside the main window where there is room, else where it
// hides the least of the values and never the property grid.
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
};

inline constexpr int kViewerGap = 8;  // between the two windows

// The top left corner of the viewer's frame. In order of preference: right of the main window,
// left of it, below it, above it, each wholly on the screen and clear of the main window; else
// on the screen over as little of `values` as possible without touching `keepClear`, nearest to
// the main window's right edge; on a screen too small even for that, over as little of
// `keepClear` as possible. The viewer is kept on the screen wherever it fits there.
QPoint PlaceViewer(const ViewerPlacementInput& in);

}  // namespace lumetra::ui

class QWidget;

namespace lumetra::ui {

// PlaceViewer for live windows: `main`'s frame, its property grid (control 1114) kept clear,
// its visible value fields and buttons as the values, `viewer`'s frame size and `main`'s screen.
QPoint ViewerPosition(const QWidget& main, const QWidget& viewer);

}  // namespace lumetra::ui
