// SPDX-License-Identifier: MIT
// The live plot: per-column decimation into strokes, axes in a cached picture, marks and the
// cursor on top, mouse to requests.
#include "trend_chart.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace lumetra::ui {

namespace {

// One wheel notch narrows the view to this share of itself, or widens it by its inverse.
constexpr double kZoomStep = 0.8;
constexpr int kTickLength = 4;
// Room each label is given along an axis, beyond its own size.
constexpr int kTimeLabelGap = 28;
constexpr int kValueLabelGap = 22;
// Strokes far outside the plot are drawn to this many plot heights beyond it: the clip cuts
// them, and the painter never sees coordinates large enough to misbehave.
constexpr double kOutside = 4;

QColor GridColour() { return QColor(0xe4, 0xe4, 0xe4); }
QColor FrameColour() { return QColor(0xa0, 0xa0, 0xa0); }
QColor CursorColour() { return QColor(90, 90, 90); }

QString ValueText(double v) { return QString::number(v, 'f', std::fabs(v) >= 1000 ? 0 : 1); }

// Column of a time as the decimation counts it: floor((t - from) * columns / (to - from + 1)).
int ColumnOf(std::int64_t t, std::int64_t from, std::int64_t to, std::size_t columns) {
    if (columns == 0 || t < from || t > to) return -1;
    const unsigned __int128 rel = static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(from);
    const unsigned __int128 length = static_cast<unsigned __int128>(static_cast<std::uint64_t>(to) -
                                                                     static_cast<std::uint64_t>(from)) + 1;
    return static_cast<int>(rel * columns / length);
}

}  // namespace

TrendChart::TrendChart(const QString& title, const QString& unit, QColor color, QWidget* parent)
    : QWidget(parent), title_(title), unit_(unit), colour_(color) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumHeight(150);
    LayOut();
}

QSize TrendChart::sizeHint() const { return QSize(600, 280); }
QSize TrendChart::minimumSizeHint() const { return QSize(200, 150); }

void TrendChart::LayOut() {
    const QFontMetrics fm = fontMetrics();
    // The unit's title turned on its side, the widest plain value label, the tick.
    const int left = 4 + fm.height() + 6 + fm.horizontalAdvance(QStringLiteral("-0000000")) + kTickLength + 2;
    const int top = fm.height() + 8;
    const int bottom = kTickLength + fm.height() + 6;
    // Half a time label, so the one at the right edge fits.
    const int right = fm.horizontalAdvance(QStringLiteral("00:00:00")) / 2 + 6;
    plot_ = QRect(left, top, std::max(1, width() - left - right), std::max(1, height() - top - bottom));
}

void TrendChart::Show(const trend::TrendStore& store, trend::Field field, std::int64_t fromNs, std::int64_t toNs,
                      bool autoscale) {
    // A widget not shown yet has its size but has had no resize event.
    LayOut();
    store_ = &store;
    field_ = field;
    autoscale_ = autoscale;
    fromNs_ = fromNs;
    toNs_ = std::max(toNs, fromNs + 1);
    Decimate();
    update();
}

void TrendChart::Decimate() {
    if (store_ == nullptr) return;
    trend::Decimate(*store_, field_, fromNs_, toNs_, static_cast<std::size_t>(plot_.width()), columns_);
    double low = 0, high = 0;
    bool any = false;
    columnsShown_ = 0;
    for (const trend::Column& c : columns_) {
        if (c.count == 0 || !std::isfinite(c.min) || !std::isfinite(c.max)) continue;
        ++columnsShown_;
        low = any ? std::min(low, c.min) : c.min;
        high = any ? std::max(high, c.max) : c.max;
        any = true;
    }
    if (autoscale_ && any) {
        const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::fabs(high) * 0.01);
        low_ = low - margin;
        high_ = high + margin;
    }
    ChooseTicks();
    BuildTrace();
}

void TrendChart::ChooseTicks() {
    const QFontMetrics fm = fontMetrics();
    const int timeRoom = fm.horizontalAdvance(QStringLiteral("00:00:00")) + kTimeLabelGap;
    timeTicks_ = TimeTicks(fromNs_, toNs_, std::max(1, plot_.width() / timeRoom));
    valueTicks_ = ValueTicksFor(low_, high_, std::max(1, plot_.height() / (fm.height() + kValueLabelGap)));
}

void TrendChart::BuildTrace() {
    strokes_.clear();
    dots_.clear();
    const double left = plot_.left();
    const double top = plot_.top() - kOutside * plot_.height();
    const double bottom = plot_.bottom() + kOutside * plot_.height();
    auto y = [&](double v) { return std::round(std::clamp(YOfValue(v), top, bottom)); };
    int previous = -1;
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        const trend::Column& col = columns_[static_cast<std::size_t>(c)];
        if (col.count == 0 || !std::isfinite(col.min) || !std::isfinite(col.max)) continue;
        const double x = left + c;
        if (previous >= 0) {
            const trend::Column& before = columns_[static_cast<std::size_t>(previous)];
            if (col.firstTimeNs - before.lastTimeNs <= kGapNs && std::isfinite(before.last) && std::isfinite(col.first))
                strokes_.emplace_back(left + previous, y(before.last), x, y(col.first));
        }
        const double yHigh = y(col.max), yLow = y(col.min);
        if (yHigh == yLow)
            dots_.emplace_back(x, yHigh);
        else
            strokes_.emplace_back(x, yHigh, x, yLow);
        previous = c;
    }
}

void TrendChart::SetMarks(std::vector<TimeMark> marks) {
    marks_ = std::move(marks);
    update();
}

void TrendChart::SetCursorTime(std::int64_t timeNs) {
    if (cursorNs_ == timeNs) return;
    cursorNs_ = timeNs;
    update();
}

double TrendChart::XOfTime(std::int64_t timeNs) const {
    return plot_.left() + static_cast<double>(timeNs - fromNs_) / static_cast<double>(toNs_ - fromNs_) * plot_.width();
}

std::int64_t TrendChart::TimeAtX(double x) const {
    const double share = (x - plot_.left()) / plot_.width();
    return fromNs_ + static_cast<std::int64_t>(std::llround(share * static_cast<double>(toNs_ - fromNs_)));
}

double TrendChart::YOfValue(double value) const {
    // The top row is High() and the bottom row Low(): both ends of the range are on screen.
    return plot_.top() + (high_ - value) / (high_ - low_) * (plot_.height() - 1);
}

double TrendChart::ValueAtY(double y) const {
    return high_ - (y - plot_.top()) / std::max(1, plot_.height() - 1) * (high_ - low_);
}

int TrendChart::ColumnOfTime(std::int64_t timeNs) const { return ColumnOf(timeNs, fromNs_, toNs_, columns_.size()); }

std::int64_t TrendChart::TimeAtPixel(double x) const { return TimeAtX(std::floor(x) + 0.5); }

CursorValue TrendChart::ValueAt(std::int64_t timeNs) const {
    CursorValue v;
    v.timeNs = timeNs;
    const int c = ColumnOfTime(timeNs);
    if (c < 0) return v;
    const trend::Column& col = columns_[static_cast<std::size_t>(c)];
    if (col.count > 0) {
        v.found = true;
        v.low = col.min;
        v.high = col.max;
        v.samples = col.count;
        if (col.count == 1) v.timeNs = col.firstTimeNs;
        return v;
    }
    // An empty column: the nearer of the samples either side, if the line joins them through it.
    const trend::Column* before = nullptr;
    const trend::Column* after = nullptr;
    for (int i = c - 1; i >= 0 && before == nullptr; --i)
        if (columns_[static_cast<std::size_t>(i)].count > 0) before = &columns_[static_cast<std::size_t>(i)];
    for (std::size_t i = static_cast<std::size_t>(c) + 1; i < columns_.size() && after == nullptr; ++i)
        if (columns_[i].count > 0) after = &columns_[i];
    if (before == nullptr || after == nullptr || after->firstTimeNs - before->lastTimeNs > kGapNs) return v;
    const bool takeAfter = after->firstTimeNs - timeNs < timeNs - before->lastTimeNs;
    v.found = true;
    v.samples = 1;
    v.low = v.high = takeAfter ? after->first : before->last;
    v.timeNs = takeAfter ? after->firstTimeNs : before->lastTimeNs;
    return v;
}

QString TrendChart::CursorText() const {
    if (cursorNs_ < 0) return {};
    const CursorValue v = ValueAt(cursorNs_);
    const QString time = TimeTickText(v.timeNs);
    if (!v.found) return ColumnOfTime(cursorNs_) < 0 ? QString() : time;
    if (v.samples > 1 && v.high > v.low)
        return QStringLiteral("%1  %2 \u2026 %3 %4").arg(time, ValueText(v.low), ValueText(v.high), unit_);
    return QStringLiteral("%1  %2 %3").arg(time, ValueText(v.low), unit_);
}

void TrendChart::PaintBackground() {
    const qreal ratio = devicePixelRatioF();
    // What the picture shows, to the pixel: a view that moved by less keeps its picture.
    std::vector<std::int64_t> key{width(), height(), std::llround(ratio * 1000)};
    for (std::int64_t t : timeTicks_) {
        key.push_back(static_cast<std::int64_t>(std::floor(XOfTime(t))));
        key.push_back(t / 1'000'000'000);
    }
    key.push_back(-1);
    for (double v : valueTicks_.values) {
        key.push_back(std::lround(YOfValue(v)));
        key.push_back(std::llround(v / valueTicks_.step));
    }
    key.push_back(valueTicks_.decimals);
    if (key == backgroundKey_ && !background_.isNull()) return;
    backgroundKey_ = std::move(key);

    background_ = QPixmap(size() * ratio);
    background_.setDevicePixelRatio(ratio);
    QPainter p(&background_);
    const QFontMetrics fm = fontMetrics();
    const QColor text = palette().color(QPalette::WindowText);
    p.fillRect(rect(), palette().color(QPalette::Base));
    p.setPen(text);
    p.drawText(QRect(0, 2, width(), fm.height() + 4), Qt::AlignCenter, title_);

    // The unit, turned to read upwards along the value axis.
    p.save();
    p.translate(4, plot_.center().y());
    p.rotate(-90);
    p.drawText(QRect(-plot_.height() / 2, 0, plot_.height(), fm.height() + 2), Qt::AlignCenter, unit_);
    p.restore();

    for (std::int64_t t : timeTicks_) {
        const int x = static_cast<int>(std::floor(XOfTime(t)));
        p.setPen(GridColour());
        if (x > plot_.left() && x < plot_.left() + plot_.width()) p.drawLine(x, plot_.top(), x, plot_.bottom());
        p.setPen(FrameColour());
        p.drawLine(x, plot_.bottom() + 1, x, plot_.bottom() + kTickLength);
        p.setPen(text);
        const QString label = TimeTickText(t);
        const int w = fm.horizontalAdvance(label);
        p.drawText(QRect(x - w / 2 - 2, plot_.bottom() + kTickLength + 2, w + 4, fm.height()), Qt::AlignCenter, label);
    }
    for (double v : valueTicks_.values) {
        const int y = static_cast<int>(std::lround(YOfValue(v)));
        p.setPen(GridColour());
        if (y > plot_.top() && y < plot_.bottom()) p.drawLine(plot_.left(), y, plot_.right(), y);
        p.setPen(FrameColour());
        p.drawLine(plot_.left() - kTickLength, y, plot_.left() - 1, y);
        p.setPen(text);
        const int labelRight = plot_.left() - kTickLength - 3;
        p.drawText(QRect(0, y - fm.height() / 2, labelRight, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   ValueTickText(v, valueTicks_));
    }
    p.setPen(FrameColour());
    p.drawRect(plot_.adjusted(-1, -1, 0, 0));
}

void TrendChart::paintEvent(QPaintEvent*) {
    PaintBackground();
    QPainter p(this);
    p.drawPixmap(0, 0, background_);
    p.setClipRect(plot_);
    p.setPen(QPen(colour_, 1));
    if (!strokes_.empty()) p.drawLines(strokes_.data(), static_cast<int>(strokes_.size()));
    if (!dots_.empty()) p.drawPoints(dots_.data(), static_cast<int>(dots_.size()));

    const QFontMetrics fm = fontMetrics();
    const int right = plot_.left() + plot_.width();
    int textEnd = std::numeric_limits<int>::min();
    for (const TimeMark& m : marks_) {
        if (m.timeNs < fromNs_ || m.timeNs > toNs_) continue;
        const int x = static_cast<int>(std::floor(XOfTime(m.timeNs)));
        p.setPen(QPen(m.color, 1));
        p.drawLine(x, plot_.top(), x, plot_.bottom());
        // Texts that would overlap the one before are left to the cursor's readout.
        if (x >= textEnd && !m.text.isEmpty()) {
            const QString text = fm.elidedText(m.text, Qt::ElideRight, 160);
            p.drawText(QPointF(x + 3, plot_.top() + fm.ascent() + 1), text);
            textEnd = x + 3 + fm.horizontalAdvance(text) + 6;
        }
    }
    if (cursorNs_ >= fromNs_ && cursorNs_ <= toNs_) {
        const int x = static_cast<int>(std::floor(XOfTime(cursorNs_)));
        p.setPen(QPen(CursorColour(), 1, Qt::DashLine));
        p.drawLine(x, plot_.top(), x, plot_.bottom());
        const QString text = CursorText();
        if (!text.isEmpty()) {
            // Beside the line, under the marks' texts; on its left where the right has no room.
            const int w = fm.horizontalAdvance(text) + 8;
            const int h = fm.height() + 2;
            const int boxLeft = x + 4 + w <= right ? x + 4 : x - 4 - w;
            const QRect box(boxLeft, plot_.top() + fm.height() + 4, w, h);
            QColor fill = palette().color(QPalette::Base);
            fill.setAlpha(225);
            p.fillRect(box, fill);
            p.setPen(CursorColour());
            p.drawRect(box.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(box, Qt::AlignCenter, text);
        }
    }
}

void TrendChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int columns = plot_.width();
    const int rows = plot_.height();
    LayOut();
    // One column per pixel: a new width needs the columns again, a new height the strokes.
    if (plot_.width() != columns)
        Decimate();
    else if (plot_.height() != rows) {
        ChooseTicks();
        BuildTrace();
    }
}

void TrendChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        LayOut();
        backgroundKey_.clear();
        Decimate();
        update();
    }
}

void TrendChart::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    // Fine-grained wheels and touchpads send parts of a notch: each part zooms its share.
    emit zoomRequested(std::pow(kZoomStep, delta / 120.0), TimeAtPixel(event->position().x()));
    event->accept();
}

void TrendChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && plot_.contains(event->position().toPoint())) {
        dragging_ = true;
        dragX_ = event->position().x();
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (dragging_ && x != dragX_) {
        // The time under the pointer stays under it: a drag to the right shows earlier times.
        emit panRequested(-static_cast<std::int64_t>(
            std::llround((x - dragX_) / plot_.width() * static_cast<double>(toNs_ - fromNs_))));
        dragX_ = x;
    }
    emit cursorMoved(plot_.contains(event->position().toPoint()) ? TimeAtPixel(x) : -1);
    event->accept();
}

void TrendChart::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    unsetCursor();
    event->accept();
}

void TrendChart::leaveEvent(QEvent* event) {
    emit cursorMoved(-1);
    QWidget::leaveEvent(event);
}

}  // namespace lumetra::ui
