// Dialog units from font metrics, and fitting a dialog's font to the screen.
#include "dialog_units.h"

#include <QFontMetricsF>
#include <cmath>

namespace lumetra::ui {

namespace {

QString Alphabet() {
    QString s;
    for (char c = 'A'; c <= 'Z'; ++c) s += QLatin1Char(c);
    for (char c = 'a'; c <= 'z'; ++c) s += QLatin1Char(c);
    return s;
}

bool Fits(const QFont& font, QSize du, QSize extra, QSize room) {
    const QSize px = DialogUnits(font).Size(du.width(), du.height()) + extra;
    return px.width() <= room.width() && px.height() <= room.height();
}

}  // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetricsF m(font);
    static const QString kAlphabet = Alphabet();
    charWidth_ = m.horizontalAdvance(kAlphabet) / kAlphabet.size();
    charHeight_ = m.height();
}

int DialogUnits::X(int du) const { return int(std::lround(du * charWidth_ / 4.0)); }
int DialogUnits::Y(int du) const { return int(std::lround(du * charHeight_ / 8.0)); }

QRect DialogUnits::Rect(const DuRect& r) const {
    const int left = X(r.x), top = Y(r.y);
    return {left, top, X(r.x + r.w) - left, Y(r.y + r.h) - top};
}

QFont FitDialogFont(const QFont& font, QSize du, QSize extra, QSize room) {
    if (room.isEmpty() || Fits(font, du, extra, room)) return font;
    QFont f = font;
    // Half a point at a time (or one pixel for a font sized in pixels): the first size that
    // fits, or the smallest that is still readable.
    if (font.pointSizeF() > 0) {
        for (qreal pt = font.pointSizeF() - 0.5; pt >= kMinDialogPointSize; pt -= 0.5) {
            f.setPointSizeF(pt);
            if (Fits(f, du, extra, room)) return f;
        }
        f.setPointSizeF(std::min(font.pointSizeF(), kMinDialogPointSize));
    } else if (font.pixelSize() > 0) {
        const int minPx = int(std::lround(kMinDialogPointSize * 96.0 / 72.0));
        for (int px = font.pixelSize() - 1; px >= minPx; --px) {
            f.setPixelSize(px);
            if (Fits(f, du, extra, room)) return f;
        }
        f.setPixelSize(std::min(font.pixelSize(), minPx));
    }
    return f;
}

}  // namespace lumetra::ui

#include <QDialog>

namespace lumetra::ui {

DialogUnits AdoptOwnerFont(QDialog& dialog) {
    if (const QWidget* owner = dialog.parentWidget()) dialog.setFont(owner->window()->font());
    return DialogUnits(dialog.font());
}

void FixSizeInDialogUnits(QDialog& dialog, int w, int h) {
    dialog.setFixedSize(DialogUnits(dialog.font()).Size(w, h));
}

}  // namespace lumetra::ui
