// SPDX-License-Identifier: MIT
// Where the board viewer goes: beside the main window where there is room, else below it or
// over nothing that shows values, and never over the property grid.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <span>
#include <vector>

namespace lumetra::ui {

// Everything in global (screen) coordinates.
struct ViewerPlacementInput {
    QRect mainFrame;               // the main window with its frame
    QRect keepClear;               // never covered where avoidable (the grid); may be empty
    std::span<const QRect> values; // parts that show values (the value fields); may be empty
    QSize viewerFrame;             // the viewer with its frame
    QRect available;               // the screen's available geometry
    std::span<const QRect> buttons = {};  // the main window's commands: covered only if need be
    // What a scroll bar takes across the main window once its page is cut the other way.
    int scrollBar = 0;
};

// Where both windows go: the main window's frame may move to make room.
struct WindowPlaces {
    QPoint main;
    QPoint viewer;
    QSize mainSize;  // the main window's frame: narrower or lower where its page scrolls
};

inline constexpr int kViewerGap = 8;  // between the two windows

// The top left corner of the viewer's frame, the main window staying where it is. In order of
// preference: right of the main window, left of it, below it, above it, each wholly on the
// screen and clear of the main window; else on the screen over as little of `values` as
// possible without touching `keepClear` (then of `buttons`), nearest to the main window's right
// edge; on a screen too small even for that, over as little of `keepClear` as possible. The
// viewer is kept on the screen wherever it fits there.
QPoint PlaceViewer(const ViewerPlacementInput& in);

// Both windows' frames. The main window's frame first goes wholly on the screen where it fits
// (its title bar always). The viewer goes where PlaceViewer finds a spot clear of the main
// window or over none of its values, commands and grid. Else, where the screen holds both side
// by side or one above the other, the main window moves to make room beside or below it. Else,
// where the viewer fits the screen, the main window is made narrower (or lower) so that the
// two stand side by side (or one above the other) and its page scrolls, whichever shows more
// of the page; only where even that leaves too little of the main window does the viewer go
// over the part of it where PlaceViewer finds it hides the least.
WindowPlaces PlaceWindows(const ViewerPlacementInput& in);

// True where a viewer frame at `viewer` is wholly on the screen and covers no value, command
// or grid of the main window (in `in`, at its place).
bool ViewerHidesNothing(const ViewerPlacementInput& in, const QRect& viewer);

}  // namespace lumetra::ui

#include <QMargins>
#include <QObject>

class QWidget;

namespace lumetra::ui {

// The parts of a live main window that PlaceWindows weighs, in screen coordinates for its frame
// at `mainFrame` (given, with its `mainMargins`, since it may not be on the screen yet): its
// property grid kept clear, the value fields, buttons and status line it shows.
struct MainWindowParts {
    QRect grid;
    std::vector<QRect> values, buttons;
};
MainWindowParts PartsOf(const QWidget& main, QRect mainFrame, QMargins mainMargins);

// PlaceWindows for live windows: `main`'s frame and parts, `viewer`'s size with
// `viewerMargins`, and the screen's `available` room.
WindowPlaces WindowPositions(const QWidget& main, QRect mainFrame, QMargins mainMargins,
                             const QWidget& viewer, QMargins viewerMargins, QRect available);

// Puts the main window and the viewer on the screen: where the user left them on a screen like
// this one, if both still fit there and the viewer hides nothing of the main window; else
// before they are shown, with the frames the window manager is expected to add, and once it has
// framed both, again with the frames it reports (a window moves or shrinks only where that
// differs). From then on it remembers where they are. Owned by the viewer.
class WindowArranger : public QObject {
    Q_OBJECT
public:
    WindowArranger(QWidget& main, QWidget& viewer);
    // Fits the viewer to the screen and places both windows' frames; call before the windows
    // are shown (a window shown already keeps its place as the start).
    void ArrangeBeforeShowing();

signals:
    // Both windows were framed and placed with their real frames.
    void arranged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect Available() const;
    bool Restore();
    void ArrangeFramed();
    // Both windows as they stand, wholly on the screen, the viewer over nothing of the main
    // window's.
    bool StandingWell() const;
    void Remember() const;

    QWidget& main_;
    QWidget& viewer_;
    bool framed_ = false;
    bool arranged_ = false;
    bool restored_ = false;
};

// Arranges `viewer` beside `main` with a WindowArranger, once in the viewer's life.
void ArrangeBesideMainWindow(QWidget& main, QWidget& viewer);

}  // namespace lumetra::ui
