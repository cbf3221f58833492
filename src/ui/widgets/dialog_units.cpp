// SPDX-License-Identifier: MIT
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

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>

namespace lumetra::ui {

DialogUnits AdoptOwnerFont(QDialog& dialog) {
    if (const QWidget* owner = dialog.parentWidget()) dialog.setFont(owner->window()->font());
    return DialogUnits(dialog.font());
}

void FixSizeInDialogUnits(QDialog& dialog, int w, int h) {
    dialog.setFixedSize(DialogUnits(dialog.font()).Size(w, h));
}

PageScrollArea::PageScrollArea(QWidget* page, QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setWidget(page);
}

QSize PageScrollArea::sizeHint() const {
    // QScrollArea's own hint stops at a few dozen characters; this one holds the whole page.
    const int f = 2 * frameWidth();
    return widget() ? widget()->size() + QSize(f, f) : QScrollArea::sizeHint();
}

QSize PageScrollArea::minimumSizeHint() const {
    // Room for both scroll bars and a little of the page between them.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const QSize hint = sizeHint();
    return QSize(std::min(hint.width(), 4 * bar), std::min(hint.height(), 4 * bar));
}

QSize FittedWindowSize(const QWidget& window, QMargins margins, QSize room) {
    const QSize hint = window.sizeHint().expandedTo(window.minimumSizeHint());
    const QSize most(std::max(room.width() - margins.left() - margins.right(), 0),
                     std::max(room.height() - margins.top() - margins.bottom(), 0));
    QSize size = hint.boundedTo(most);
    // A page cut in one direction gets a scroll bar across the other; make room for it there.
    const int bar = window.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &window);
    if (size.height() < hint.height()) size.setWidth(std::min(size.width() + bar, most.width()));
    if (size.width() < hint.width()) size.setHeight(std::min(size.height() + bar, most.height()));
    return size.expandedTo(window.minimumSizeHint()).expandedTo(window.minimumSize());
}

void FitWindowToRoom(QWidget& window, QMargins margins, QSize room) {
    const QSize size = FittedWindowSize(window, margins, room);
    window.setMaximumSize(window.sizeHint().expandedTo(size));
    window.resize(size);
}

}  // namespace lumetra::ui

namespace lumetra::ui {

bool HasReportedFrame(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr && window.isVisible() && !handle->frameMargins().isNull();
}

namespace {

// Reported margins in the program's units: at a scale that is not a whole number they are
// rounded, so a pixel is added on every side to keep the frame from reaching past the screen.
QMargins Reported(const QWidget& window) {
    const QMargins m = window.windowHandle()->frameMargins();
    const qreal scale = window.devicePixelRatioF();
    return scale == std::floor(scale) ? m : m + QMargins(1, 1, 1, 1);
}

}  // namespace

QMargins FrameMarginsOf(const QWidget& window) {
    if (HasReportedFrame(window)) return Reported(window);
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != &window && HasReportedFrame(*other)) return Reported(*other);
    // Platforms that draw no frames at all.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return {};
    const int title = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    const int border = std::max(1, window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window));
    return {border, title + border, border, border};
}

void FitWindowToScreen(QWidget& window) {
    if (const QScreen* screen = window.screen())
        FitWindowToRoom(window, FrameMarginsOf(window), screen->availableGeometry().size());
}

}  // namespace lumetra::ui
