// One live plot of the trend (the offset from master or the mean path delay) against time,
// drawn per pixel column: each column of the plot gets the first, lowest, highest and last
// value of its samples, so a day costs about as much to draw as a minute. Marks the events on
// the time axis and the cursor, and turns the mouse into zoom, pan and cursor requests.
#pragma once

#include <QChartView>
#include <QString>
#include <cstdint>
#include <vector>

#include "trend_decimate.h"
#include "trend_store.h"

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace lumetra::ui {

// A mark on the time axis: a thin line with a short text at its top.
struct TimeMark {
    std::int64_t timeNs = 0;
    QColor color;
    QString text;
};

class TrendChart : public QChartView {
    Q_OBJECT
public:
    TrendChart(const QString& title, const QString& unit, QColor color, QWidget* parent = nullptr);

    // Shows `field` of `store` over [fromNs, toNs]. With autoscale the value axis fits the
    // values shown; without, it keeps its range.
    void Show(const trend::TrendStore& store, trend::Field field, std::int64_t fromNs, std::int64_t toNs,
              bool autoscale);
    void SetMarks(std::vector<TimeMark> marks);
    // The cursor's time, or a negative value for none.
    void SetCursorTime(std::int64_t timeNs);

    // The plot area in widget pixels: where the strips beneath line up.
    QRectF PlotArea() const;
    // Points the line was given at the last Show (four per pixel column at most).
    int PointsShown() const { return pointsShown_; }
    QLineSeries* Series() const { return series_; }
    QValueAxis* ValueAxis() const { return valueAxis_; }
    // The value axis' range.
    double Low() const { return low_; }
    double High() const { return high_; }
    // Time of the widget's x position.
    std::int64_t TimeAtX(double x) const;
    double XOfTime(std::int64_t timeNs) const;

signals:
    // The wheel: `factor` < 1 narrows the view around `aroundNs`.
    void zoomRequested(double factor, std::int64_t aroundNs);
    // A drag: the view moves by `byNs` (positive: later).
    void panRequested(std::int64_t byNs);
    // The mouse is over the plot at this time (negative: it left).
    void cursorMoved(std::int64_t timeNs);

protected:
    void drawForeground(QPainter* painter, const QRectF& rect) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLineSeries* series_;
    QDateTimeAxis* timeAxis_;
    QValueAxis* valueAxis_;
    std::vector<trend::Column> columns_;
    QList<QPointF> points_;
    std::vector<TimeMark> marks_;
    std::int64_t fromNs_ = 0;
    std::int64_t toNs_ = 1;
    std::int64_t cursorNs_ = -1;
    double low_ = 0;
    double high_ = 1;
    int pointsShown_ = 0;
    bool dragging_ = false;
    double dragX_ = 0;
};

}  // namespace lumetra::ui
