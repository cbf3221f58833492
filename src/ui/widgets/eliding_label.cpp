// SPDX-License-Identifier: MIT
// ElidingLabel: draws the text cut at the right with "…" and keeps it whole in the tooltip.
#include "eliding_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

namespace lumetra::ui {

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

QString ElidingLabel::ShownText() const {
    const int room = contentsRect().width();
    // A text whose width rounds to the room still fits: layouts measure in whole pixels.
    if (QFontMetricsF(font()).horizontalAdvance(text()) <= room + 0.5) return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, room);
}

bool ElidingLabel::IsElided() const { return ShownText() != text(); }

void ElidingLabel::SyncToolTip() {
    QString tip = IsElided() ? text() : QString();
    if (!note_.isEmpty()) tip = tip.isEmpty() ? note_ : tip + QLatin1Char('\n') + note_;
    if (toolTip() != tip) setToolTip(tip);
}

void ElidingLabel::SetToolTipNote(const QString& note) {
    note_ = note;
    SyncToolTip();
}

QSize ElidingLabel::minimumSizeHint() const {
    const QSize natural = QLabel::minimumSizeHint();
    return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")), natural.height()};
}

bool ElidingLabel::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) SyncToolTip();
    return QLabel::event(e);
}

void ElidingLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    SyncToolTip();
}

void ElidingLabel::paintEvent(QPaintEvent* e) {
    SyncToolTip();
    const QString shown = ShownText();
    if (shown == text()) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    style()->drawItemText(&p, contentsRect(), int(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
}

}  // namespace lumetra::ui
