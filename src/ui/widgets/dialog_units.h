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
