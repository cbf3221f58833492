// SPDX-License-Identifier: MIT
// Pictures drawn with QPainter so that they stay sharp at any scale.
#include "pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace lumetra::ui {

namespace {

const QColor kArrowBlue(30, 90, 200);
const QColor kLightGrey(212, 208, 200);

// One arc of `span` degrees from `start` on a circle of radius r around c, ending in a
// filled arrow head pointing along the turn.
void DrawArcArrow(QPainter& p, QPointF c, qreal r, qreal start, qreal span, qreal width) {
    QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    QPen pen(kArrowBlue, width, Qt::SolidLine, Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawArc(box, qRound(start * 16), qRound(span * 16));

    // Qt's angles run counter-clockwise with y pointing down.
    const qreal end = qDegreesToRadians(start + span);
    const QPointF tip(c.x() + r * qCos(end), c.y() - r * qSin(end));
    const qreal dir = span > 0 ? 1.0 : -1.0;
    // Tangent along the turn at the end of the arc.
    const QPointF tangent(-qSin(end) * dir, -qCos(end) * dir);
    const QPointF normal(qCos(end), -qSin(end));
    const qreal head = width * 1.6;
    QPainterPath arrow;
    arrow.moveTo(tip + tangent * head);
    arrow.lineTo(tip + normal * head);
    arrow.lineTo(tip - normal * head);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kArrowBlue);
    p.drawPath(arrow);
}

}  // namespace

QPixmap RefreshPixmap(qreal dpr) {
    const int side = qCeil(12 * dpr);
    QPixmap pm(side, side);
    pm.setDevicePixelRatio(dpr);
    pm.fill(kLightGrey);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(6, 6);
    // Two arrows chasing each other round the circle.
    DrawArcArrow(p, c, 3.8, 100, 130, 1.4);
    DrawArcArrow(p, c, 3.8, 280, 130, 1.4);
    return pm;
}

QIcon AppIcon() {
    QIcon icon;
    for (int side : {16, 32, 48, 64}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = side / 32.0;
        QLinearGradient g(0, 0, 0, side);
        g.setColorAt(0, QColor(70, 130, 220));
        g.setColorAt(1, QColor(20, 60, 150));
        p.setBrush(g);
        p.setPen(QPen(QColor(10, 30, 80), s));
        p.drawEllipse(QRectF(2 * s, 2 * s, 28 * s, 28 * s));
        // A clock face: two hands and a tick at twelve.
        p.setPen(QPen(Qt::white, 2.4 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16 * s, 16 * s), QPointF(16 * s, 7 * s));
        p.drawLine(QPointF(16 * s, 16 * s), QPointF(23 * s, 19 * s));
        p.setPen(QPen(QColor(255, 63, 63), 2 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16 * s, 3.5 * s), QPointF(16 * s, 5 * s));
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap ChoiceBanner(int width, int height, qreal dpr) {
    QPixmap pm(qCeil(width * dpr), qCeil(height * dpr));
    pm.setDevicePixelRatio(dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width, 0);
    g.setColorAt(0, QColor(16, 44, 110));
    g.setColorAt(1, QColor(60, 130, 210));
    p.fillRect(QRectF(0, 0, width, height), g);

    // A square-wave pulse train across the banner, like a PPS trace.
    p.setPen(QPen(QColor(255, 255, 255, 70), 1.5));
    QPainterPath wave;
    const qreal low = height * 0.78, high = height * 0.52;
    wave.moveTo(0, low);
    for (qreal x = 0; x < width; x += 40) {
        wave.lineTo(x + 28, low);
        wave.lineTo(x + 28, high);
        wave.lineTo(x + 34, high);
        wave.lineTo(x + 34, low);
    }
    p.drawPath(wave);

    QFont title = p.font();
    title.setBold(true);
    title.setPixelSize(qMax(10, height * 2 / 5));
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRectF(12, 0, width - 24, height * 0.6), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Lumetra"));
    QFont sub = title;
    sub.setBold(false);
    sub.setPixelSize(qMax(8, height / 5));
    p.setFont(sub);
    p.drawText(QRectF(12, height * 0.55, width - 24, height * 0.4), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("Horix PTP module"));
    return pm;
}

}  // namespace lumetra::ui
