// SPDX-License-Identifier: MIT
// Refresh picture: drawn for the screen's scale, pressed like any button.
#include "refresh_picture.h"

#include <QKeyEvent>
#include <QPainter>

#include "pictures.h"

namespace lumetra::ui {

RefreshPicture::RefreshPicture(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(12, 12);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Refresh"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Refresh"));
}

void RefreshPicture::paintEvent(QPaintEvent*) {
    // Drawn again when the window moves to a screen of another scale.
    const qreal dpr = devicePixelRatioF();
    if (picture_.isNull() || picture_.devicePixelRatio() != dpr)
        picture_ = RefreshPixmap(dpr);
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
    if (hasFocus()) {
        // The keyboard's place: a dotted frame around the picture.
        QPen pen(palette().color(QPalette::Highlight));
        pen.setStyle(Qt::DotLine);
        p.setPen(pen);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void RefreshPicture::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

}  // namespace lumetra::ui
