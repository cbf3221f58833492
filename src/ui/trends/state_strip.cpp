// SPDX-License-Identifier: MIT
// The state strip: one colour per run, painted column by column.
#include "state_strip.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace lumetra::ui {

// Paints a state over time as a band of coloured runs, with a title to its left and a dashed
// cursor line on top. Show and SetCursorTime only store what to draw and request a repaint;
// paintEvent then reads the track, merges neighbouring columns of equal code and asks the two
// callbacks for each known run's colour and text. The track is held by pointer, so a repaint reads
// its current contents.
StateStrip::StateStrip(const QString& title, Colour colour, Text text, QWidget* parent)
    : QWidget(parent), title_(title), colour_(std::move(colour)), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize StateStrip::sizeHint() const { return QSize(400, fontMetrics().height() + 8); }

void StateStrip::Show(const StateTrack* track, std::int64_t fromNs, std::int64_t toNs, double left, double right) {
    track_ = track;
    fromNs_ = fromNs;
    // Keeps the span at least 1 ns, since the cursor position in paintEvent is divided by it.
    toNs_ = std::max(toNs, fromNs + 1);
    left_ = left;
    right_ = right;
    update();
}

void StateStrip::SetCursorTime(std::int64_t timeNs) {
    if (timeNs == cursorNs_) return;
    cursorNs_ = timeNs;
    update();
}

QString StateStrip::TextAt(std::int64_t timeNs) const {
    if (track_ == nullptr || track_->Empty() || timeNs > track_->LastNs()) return {};
    const int code = track_->CodeAt(timeNs);
    return code == StateTrack::kUnknown ? QString() : text_(code);
}

void StateStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF band(left_, 2, std::max(0.0, right_ - left_), height() - 4);
    // Unknown stretches are never filled later, so they keep this base colour.
    p.fillRect(band, palette().color(QPalette::Base));
    // The strip's name in the margin left of the plot.
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(0, 0, std::max(0.0, left_ - 4), height()), Qt::AlignRight | Qt::AlignVCenter,
               fontMetrics().elidedText(title_, Qt::ElideRight, static_cast<int>(std::max(0.0, left_ - 4))));
    if (track_ == nullptr || track_->Empty() || band.width() < 1) return;

    // Each pixel column takes the code holding at its start; runs wide enough get their text.
    const int columns = static_cast<int>(std::lround(band.width()));
    // Only offsets from fromNs_ are scaled as doubles: a day is 8.64e13 ns, which a double holds
    // exactly, unlike present-day epoch times in ns.
    const double span = static_cast<double>(toNs_ - fromNs_);
    const std::int64_t known = track_->LastNs();
    int runStart = 0;
    int runCode = StateTrack::kUnknown;
    auto flush = [&](int end) {
        if (runCode != StateTrack::kUnknown && end > runStart) {
            const QRectF r(band.left() + runStart, band.top(), end - runStart, band.height());
            const QColor c = colour_(runCode);
            p.fillRect(r, c);
            const QString text = text_(runCode);
            if (fontMetrics().horizontalAdvance(text) + 6 < r.width()) {
                p.setPen(c.lightness() > 140 ? Qt::black : Qt::white);
                p.drawText(r, Qt::AlignCenter, text);
            }
        }
    };
    // The extra pass at x == columns closes the last run. Codes 1 1 2 2 2 are flushed at 2 and 5,
    // as columns 0 to 1 and 2 to 4.
    for (int x = 0; x <= columns; ++x) {
        int code = StateTrack::kUnknown;
        if (x < columns) {
            // With a span of 1000 ns in 4 columns, column 1 covers offsets 250 to 500. If the
            // first run starts at 300, the column is looked up there rather than at 250, so its
            // beginning is not lost. If the last reading is at 700, column 3, starting at 750,
            // stays unknown.
            const std::int64_t t = fromNs_ + static_cast<std::int64_t>(span * x / columns);
            const std::int64_t tEnd = fromNs_ + static_cast<std::int64_t>(span * (x + 1) / columns);
            // Nothing is known past the last reading, nor before the first.
            if (tEnd >= track_->Runs().front().fromNs && t <= known) code = track_->CodeAt(std::max(t, track_->Runs().front().fromNs));
        }
        if (x == columns || code != runCode) {
            flush(x);
            runStart = x;
            runCode = code;
        }
    }
    if (cursorNs_ >= fromNs_ && cursorNs_ <= toNs_) {
        const double x = band.left() + static_cast<double>(cursorNs_ - fromNs_) / span * band.width();
        p.setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
        p.drawLine(QPointF(x, band.top()), QPointF(x, band.bottom()));
    }
}

}  // namespace lumetra::ui
