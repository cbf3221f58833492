// The live plot: per-column decimation into a line, marks and cursor on top, mouse to requests.
#include "trend_chart.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace lumetra::ui {

namespace {

double Ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

// One wheel notch narrows the view to this share of itself, or widens it by its inverse.
constexpr double kZoomStep = 0.8;

}  // namespace

TrendChart::TrendChart(const QString& title, const QString& unit, QColor color, QWidget* parent)
    : QChartView(parent), series_(new QLineSeries), timeAxis_(new QDateTimeAxis), valueAxis_(new QValueAxis) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    // Animations would redraw for hundreds of ms after every point.
    chart->setAnimationOptions(QChart::NoAnimation);
    QPen pen(color);
    pen.setWidthF(1.0);
    series_->setPen(pen);
    chart->addSeries(series_);
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    timeAxis_->setTickCount(6);
    valueAxis_->setTitleText(unit);
    valueAxis_->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(timeAxis_, Qt::AlignBottom);
    chart->addAxis(valueAxis_, Qt::AlignLeft);
    series_->attachAxis(timeAxis_);
    series_->attachAxis(valueAxis_);
    // The view made a chart of its own before this one; setChart only lets go of it.
    QChart* madeByTheView = this->chart();
    setChart(chart);
    delete madeByTheView;
    setRenderHint(QPainter::Antialiasing, false);
    setMouseTracking(true);
    setMinimumHeight(150);
}

void TrendChart::Show(const trend::TrendStore& store, trend::Field field, std::int64_t fromNs, std::int64_t toNs,
                      bool autoscale) {
    fromNs_ = fromNs;
    toNs_ = std::max(toNs, fromNs + 1);
    const int width = std::max(1, static_cast<int>(std::lround(chart()->plotArea().width())));
    trend::Decimate(store, field, fromNs_, toNs_, static_cast<std::size_t>(width), columns_);

    points_.clear();
    points_.reserve(static_cast<qsizetype>(columns_.size()) * 4);
    double low = 0, high = 0;
    bool any = false;
    for (const trend::Column& c : columns_) {
        if (c.count == 0) continue;
        if (!any) {
            low = c.min;
            high = c.max;
            any = true;
        } else {
            low = std::min(low, c.min);
            high = std::max(high, c.max);
        }
        if (c.count == 1) {
            points_.append(QPointF(Ms(c.firstTimeNs), c.first));
            continue;
        }
        const double mid = (Ms(c.firstTimeNs) + Ms(c.lastTimeNs)) / 2;
        points_.append(QPointF(Ms(c.firstTimeNs), c.first));
        points_.append(QPointF(mid, c.min));
        points_.append(QPointF(mid, c.max));
        points_.append(QPointF(Ms(c.lastTimeNs), c.last));
    }
    pointsShown_ = static_cast<int>(points_.size());
    series_->replace(points_);
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(fromNs_ / 1'000'000, Qt::UTC),
                        QDateTime::fromMSecsSinceEpoch(toNs_ / 1'000'000, Qt::UTC));
    // Seconds on the labels only where the view is short enough for them to differ.
    timeAxis_->setFormat(toNs_ - fromNs_ > 6LL * 3600 * 1'000'000'000 ? QStringLiteral("dd HH:mm")
                                                                       : QStringLiteral("HH:mm:ss"));
    if (autoscale && any) {
        const double margin = high > low ? (high - low) * 0.05 : std::max(1.0, std::fabs(high) * 0.01);
        low_ = low - margin;
        high_ = high + margin;
        valueAxis_->setRange(low_, high_);
    } else if (!autoscale) {
        low_ = valueAxis_->min();
        high_ = valueAxis_->max();
    }
    viewport()->update();
}

void TrendChart::SetMarks(std::vector<TimeMark> marks) {
    marks_ = std::move(marks);
    viewport()->update();
}

void TrendChart::SetCursorTime(std::int64_t timeNs) {
    if (cursorNs_ == timeNs) return;
    cursorNs_ = timeNs;
    viewport()->update();
}

QRectF TrendChart::PlotArea() const {
    const QRectF scene = chart()->plotArea();
    return QRectF(mapFromScene(scene.topLeft()), mapFromScene(scene.bottomRight()));
}

std::int64_t TrendChart::TimeAtX(double x) const {
    const QRectF plot = PlotArea();
    if (plot.width() <= 0) return fromNs_;
    const double share = (x - plot.left()) / plot.width();
    return fromNs_ + static_cast<std::int64_t>(std::llround(share * static_cast<double>(toNs_ - fromNs_)));
}

double TrendChart::XOfTime(std::int64_t timeNs) const {
    const QRectF plot = PlotArea();
    return plot.left() + static_cast<double>(timeNs - fromNs_) / static_cast<double>(toNs_ - fromNs_) * plot.width();
}

void TrendChart::drawForeground(QPainter* painter, const QRectF& rect) {
    QChartView::drawForeground(painter, rect);
    const QRectF plot = chart()->plotArea();
    const double span = static_cast<double>(toNs_ - fromNs_);
    auto sceneX = [&](std::int64_t t) { return plot.left() + static_cast<double>(t - fromNs_) / span * plot.width(); };
    painter->save();
    painter->setClipRect(plot.adjusted(0, -1, 1, 1));
    const QFontMetrics fm(painter->font());
    double textEnd = -1e9;
    for (const TimeMark& m : marks_) {
        if (m.timeNs < fromNs_ || m.timeNs > toNs_) continue;
        const double x = sceneX(m.timeNs);
        painter->setPen(QPen(m.color, 1, Qt::SolidLine));
        painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        // Texts that would overlap the one before are left to the cursor's readout.
        if (x >= textEnd && !m.text.isEmpty()) {
            const QString text = fm.elidedText(m.text, Qt::ElideRight, 160);
            painter->drawText(QPointF(x + 3, plot.top() + fm.ascent() + 1), text);
            textEnd = x + 3 + fm.horizontalAdvance(text) + 6;
        }
    }
    if (cursorNs_ >= fromNs_ && cursorNs_ <= toNs_) {
        const double x = sceneX(cursorNs_);
        painter->setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
        painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    painter->restore();
}

void TrendChart::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        event->ignore();
        return;
    }
    emit zoomRequested(std::pow(kZoomStep, notches), TimeAtX(event->position().x()));
    event->accept();
}

void TrendChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && PlotArea().contains(event->position())) {
        dragging_ = true;
        dragX_ = event->position().x();
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (dragging_) {
        const double width = PlotArea().width();
        if (width > 0 && x != dragX_) {
            emit panRequested(-static_cast<std::int64_t>((x - dragX_) / width * static_cast<double>(toNs_ - fromNs_)));
            dragX_ = x;
        }
    }
    emit cursorMoved(PlotArea().contains(event->position()) ? TimeAtX(x) : -1);
    event->accept();
}

void TrendChart::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    unsetCursor();
    event->accept();
}

void TrendChart::leaveEvent(QEvent* event) {
    emit cursorMoved(-1);
    QChartView::leaveEvent(event);
}

}  // namespace lumetra::ui
