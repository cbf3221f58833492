// SPDX-License-Identifier: MIT
// One live plot of the trend (the offset from master or the mean path delay) against time,
// painted by the widget itself per pixel column: each column of the plot area gets one stroke
// from the lowest to the highest value of its samples, joined to the next column from its last
// value to the next one's first, so a day costs about as much to draw as a minute. Draws its own
// axes (UTC time ticks, value ticks and the unit), marks the events on the time axis and the
// cursor with the value under it, and turns the mouse into zoom, pan and cursor requests.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "plot_ticks.h"
#include "trend_decimate.h"
#include "trend_store.h"

namespace lumetra::ui {

// A mark on the time axis: a thin line with a short text at its top.
struct TimeMark {
    std::int64_t timeNs = 0;
    QColor color;
    QString text;
};

// What the cursor reads at a time: the samples drawn in its pixel column, or else the nearest
// sample on the line through it.
struct CursorValue {
    bool found = false;      // no sample near enough: only the time is shown
    double low = 0;          // the lowest and highest value of the column; equal for one sample
    double high = 0;
    std::size_t samples = 0; // samples behind the value (those of the column, or 1)
    std::int64_t timeNs = 0; // the sample's time, or the cursor's for a column of several

    friend bool operator==(const CursorValue&, const CursorValue&) = default;
};

class TrendChart : public QWidget {
    Q_OBJECT
public:
    // A stretch longer than this without a sample is left as a gap in the line (a lost
    // connection, a paused module); shorter ones (a skipped read) are joined across.
    static constexpr std::int64_t kGapNs = 5'000'000'000;

    TrendChart(const QString& title, const QString& unit, QColor color, QWidget* parent = nullptr);

    // Shows `field` of `store` over [fromNs, toNs]. With autoscale the value axis fits the
    // values shown (with a margin); without, it keeps its range. The store must outlive the
    // chart or the next Show: a resize decimates it again.
    void Show(const trend::TrendStore& store, trend::Field field, std::int64_t fromNs, std::int64_t toNs,
              bool autoscale);
    void SetMarks(std::vector<TimeMark> marks);
    // The cursor's time, or a negative value for none.
    void SetCursorTime(std::int64_t timeNs);

    // The plot area in widget pixels (one decimation column per pixel): where the strips
    // beneath line up.
    QRectF PlotArea() const { return QRectF(plot_); }
    // The columns of the last Show, one per pixel column of the plot area.
    const std::vector<trend::Column>& Columns() const { return columns_; }
    // Columns that hold at least one sample: strokes drawn.
    int ColumnsShown() const { return columnsShown_; }
    // The view's time range and the value axis' range.
    std::int64_t FromNs() const { return fromNs_; }
    std::int64_t ToNs() const { return toNs_; }
    double Low() const { return low_; }
    double High() const { return high_; }
    const QString& Title() const { return title_; }
    QColor Colour() const { return colour_; }

    // The plot area's left edge is fromNs, its right edge toNs; the top row is High(), the
    // bottom row Low(). Exact inverses of each other up to rounding to a nanosecond.
    double XOfTime(std::int64_t timeNs) const;
    std::int64_t TimeAtX(double x) const;
    double YOfValue(double value) const;
    double ValueAtY(double y) const;
    // The decimation column that holds timeNs (the pixel column its stroke is in, counted
    // from the plot's left edge); -1 outside the view.
    int ColumnOfTime(std::int64_t timeNs) const;
    // What the cursor reads at timeNs.
    CursorValue ValueAt(std::int64_t timeNs) const;
    // The readout drawn beside the cursor ("12:00:05  402.0 ns"), empty without a cursor.
    QString CursorText() const;
    // The value ticks and time ticks drawn.
    const ValueTicks& ValueAxisTicks() const { return valueTicks_; }
    const std::vector<std::int64_t>& TimeAxisTicks() const { return timeTicks_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The wheel: `factor` < 1 narrows the view around `aroundNs`.
    void zoomRequested(double factor, std::int64_t aroundNs);
    // A drag: the view moves by `byNs` (positive: later).
    void panRequested(std::int64_t byNs);
    // The mouse is over the plot at this time (negative: it left).
    void cursorMoved(std::int64_t timeNs);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void LayOut();
    void Decimate();
    void BuildTrace();
    void ChooseTicks();
    void PaintBackground();
    // The time of the pixel under a mouse position: its centre.
    std::int64_t TimeAtPixel(double x) const;

    QString title_;
    QString unit_;
    QColor colour_;
    QRect plot_;

    const trend::TrendStore* store_ = nullptr;
    trend::Field field_ = trend::Field::Offset;
    bool autoscale_ = true;
    std::int64_t fromNs_ = 0;
    std::int64_t toNs_ = 1;
    double low_ = 0;
    double high_ = 1;

    std::vector<trend::Column> columns_;
    int columnsShown_ = 0;
    std::vector<QLineF> strokes_;  // per column and the joins between them, in widget pixels
    std::vector<QPointF> dots_;    // columns of one value
    std::vector<TimeMark> marks_;
    std::int64_t cursorNs_ = -1;

    // The axes, grid and titles: redrawn only when what they show moves by a pixel.
    ValueTicks valueTicks_;
    std::vector<std::int64_t> timeTicks_;
    std::vector<std::int64_t> backgroundKey_;
    QPixmap background_;

    bool dragging_ = false;
    double dragX_ = 0;
};

}  // namespace lumetra::ui
