// SPDX-License-Identifier: MIT
// Dialog units: window layouts given in units of the dialog font's average character size.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace lumetra::ui {

// A rectangle in dialog units.
struct DuRect {
    int x, y, w, h;
};

// Converts dialog units to pixels for one font: a horizontal unit is a quarter of the average
// width of the letters "A".."Z" and "a".."z", a vertical unit an eighth of the character height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);
    // For given base sizes, in pixels: the average character width and the character height.
    DialogUnits(qreal charWidth, qreal charHeight) : charWidth_(charWidth), charHeight_(charHeight) {}

    int X(int du) const;
    int Y(int du) const;
    // Edges are converted one by one, so that adjacent rectangles stay adjacent.
    QRect Rect(const DuRect& r) const;
    QSize Size(int w, int h) const { return {X(w), Y(h)}; }

    qreal CharWidth() const { return charWidth_; }
    qreal CharHeight() const { return charHeight_; }

private:
    qreal charWidth_;
    qreal charHeight_;
};

// `font`, or the same family made smaller (not below kMinDialogPointSize points, or the pixel
// equivalent), so that a window of `du` dialog units plus `extra` pixels fits into `room`. A
// font that already fits, or an empty room, gives `font` unchanged.
inline constexpr qreal kMinDialogPointSize = 7.0;
QFont FitDialogFont(const QFont& font, QSize du, QSize extra, QSize room);

}  // namespace lumetra::ui

class QDialog;

namespace lumetra::ui {

// Gives `dialog` the font of the window it belongs to (fonts do not pass on to windows of their
// own by themselves), so that all windows of the program share the main window's size of
// text, and returns that font's units.
DialogUnits AdoptOwnerFont(QDialog& dialog);

// Fixes `dialog` at `w` by `h` dialog units of its font.
void FixSizeInDialogUnits(QDialog& dialog, int w, int h);

}  // namespace lumetra::ui

#include <QMargins>
#include <QScrollArea>

namespace lumetra::ui {

// A scroll area around a page of fixed size (the controls placed in dialog units): it asks for
// the whole page, and where its window gets less than that, the page scrolls.
class PageScrollArea : public QScrollArea {
    Q_OBJECT
public:
    // Takes `page` (whose size is fixed) as its widget; frameless, with the window's background.
    explicit PageScrollArea(QWidget* page, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

// The size of `window` (a top-level widget with a layout) within `room` once its frame
// `margins` are added: its size hint where that fits, else as much of it as fits, a scroll
// bar's width or height more in the other direction where that still fits (the page then
// scrolls both ways otherwise). `window` is not changed.
QSize FittedWindowSize(const QWidget& window, QMargins margins, QSize room);

// Resizes `window` to FittedWindowSize and lets the user make it no larger than its size hint
// (or the fitted size, where the scroll bars need more).
void FitWindowToRoom(QWidget& window, QMargins margins, QSize room);

// The frame the window manager puts around `window`: what it reports once it has framed the
// window, else what it reported for another window of the program, else a title bar and thin
// borders as the style draws them (none on platforms without window frames).
QMargins FrameMarginsOf(const QWidget& window);
// True once the window manager has framed `window` and said how.
bool HasReportedFrame(const QWidget& window);

// FitWindowToRoom with `window`'s frame into its screen's available room.
void FitWindowToScreen(QWidget& window);

}  // namespace lumetra::ui
