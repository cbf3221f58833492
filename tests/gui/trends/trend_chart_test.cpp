// SPDX-License-Identifier: MIT
// The time plot's own decisions, offscreen and without relying on fonts: where its ticks fall,
// how time and value map to pixels at the edges of the plot area, what the cursor reads, that
// each pixel column gets its stroke and a gap stays a gap, what the wheel and a drag ask for,
// and where a moved view stops.
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <optional>

#include "plot_ticks.h"
#include "trend_chart.h"
#include "trends_window.h"

using lumetra::trend::Sample;
using lumetra::trend::TrendStore;
using lumetra::ui::CursorValue;
using lumetra::ui::TrendChart;
using lumetra::ui::TrendsWindow;

namespace {

constexpr std::int64_t kS = 1'000'000'000;
// 2027-01-15 00:00:00 UTC: a whole day, so ticks fall on round times.
constexpr std::int64_t kDayStart = 1'800'000'000LL / 86400 * 86400 * kS;
const QColor kLine(0x1f, 0x77, 0xb4);

// A chart of `store` over [from, to], shown at w x h with the value axis autoscaled.
struct Plot {
    Plot(const TrendStore& store, std::int64_t from, std::int64_t to, int w = 500, int h = 240)
        : chart(QStringLiteral("Offset from master"), QStringLiteral("ns"), kLine) {
        chart.resize(w, h);
        chart.show();
        chart.Show(store, lumetra::trend::Field::Offset, from, to, true);
    }
    int Left() const { return static_cast<int>(chart.PlotArea().left()); }
    int Width() const { return static_cast<int>(chart.PlotArea().width()); }
    TrendChart chart;
};

bool IsLine(const QImage& image, int x, int y) { return image.pixelColor(x, y) == kLine; }

// Rows of pixel column x that the line colours.
std::vector<int> LineRows(const QImage& image, int x) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (IsLine(image, x, y)) rows.push_back(y);
    return rows;
}

}  // namespace

class TrendChartTest : public QObject {
    Q_OBJECT
private slots:
    void timeTicksFallOnRoundTimes();
    void valueTicksAreRoundAndInRange();
    void timeAndValueMapToTheEdges();
    void cursorReadsTheColumnOrTheNearestSample();
    void eachColumnGetsItsStrokeAndGapsStayOpen();
    void wheelAndDragAskForZoomAndPan();
    void movedViewStaysOnTheRecording();
};

void TrendChartTest::timeTicksFallOnRoundTimes() {
    struct Case {
        std::int64_t span;
        int maxTicks;
        std::int64_t step;
    };
    const Case cases[] = {
        {10 * kS, 10, 1 * kS},         // the narrowest view: a tick a second
        {10 * kS, 9, 2 * kS},          // one tick too many: the next step
        {300 * kS, 6, 60 * kS},        // five minutes on a small plot
        {300 * kS, 10, 30 * kS},
        {900 * kS, 8, 120 * kS},
        {24 * 3600 * kS, 8, 3 * 3600 * kS},
        {24 * 3600 * kS, 0, 24 * 3600 * kS},  // no room at all: the longest step
        {25 * 3600 * kS, 1, 24 * 3600 * kS},  // longer than any step allows: still the longest
    };
    for (const Case& c : cases) {
        QCOMPARE(lumetra::ui::TimeTickStepNs(c.span, c.maxTicks), c.step);
        const std::int64_t from = kDayStart + 7 * kS + 123;  // not on a tick
        const auto ticks = lumetra::ui::TimeTicks(from, from + c.span, c.maxTicks);
        QVERIFY(!ticks.empty() || c.step > c.span);
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            QCOMPARE(ticks[i] % c.step, std::int64_t{0});
            QVERIFY(ticks[i] >= from && ticks[i] <= from + c.span);
            if (i > 0) QCOMPARE(ticks[i] - ticks[i - 1], c.step);
        }
        QVERIFY(ticks.empty() || ticks.front() - c.step < from);  // none left out at the start
        QVERIFY(ticks.empty() || ticks.back() + c.step > from + c.span);
    }
    // Ticks on the view's edges are kept; an empty view has none.
    QCOMPARE(lumetra::ui::TimeTicks(kDayStart, kDayStart + 10 * kS, 10).size(), std::size_t{11});
    QVERIFY(lumetra::ui::TimeTicks(kDayStart, kDayStart, 10).empty());
    QCOMPARE(lumetra::ui::TimeTickText(kDayStart + (13 * 3600 + 4 * 60 + 5) * kS + 999'999'999),
             QStringLiteral("13:04:05"));
}

void TrendChartTest::valueTicksAreRoundAndInRange() {
    struct Case {
        double low, high;
        int maxTicks;
        double step;
        QStringList texts;
    };
    const Case cases[] = {
        {-76.3, 687.2, 5, 200, {"0", "200", "400", "600"}},
        {1398, 1499, 5, 50, {"1400", "1450"}},
        {-0.31, 0.29, 6, 0.1, {"-0.3", "-0.2", "-0.1", "0.0", "0.1", "0.2"}},  // no "-0.0"
        {0.001, 0.0105, 4, 0.005, {"0.005", "0.010"}},
        {-5, 5, 2, 5, {"-5", "0", "5"}},  // both ends on ticks: kept
        {0, 2e9, 4, 5e8, {"0", "5e+08", "1e+09", "1.5e+09", "2e+09"}},  // an unsynchronised offset
        // Large but close together: plain digits, which are shorter than their scientific form.
        {1.5e9, 1.5e9 + 400, 4, 100, {"1500000000", "1500000100", "1500000200", "1500000300", "1500000400"}},
    };
    for (const Case& c : cases) {
        const lumetra::ui::ValueTicks t = lumetra::ui::ValueTicksFor(c.low, c.high, c.maxTicks);
        QCOMPARE(t.step, c.step);
        QStringList texts;
        for (double v : t.values) {
            QVERIFY(v >= c.low && v <= c.high);
            texts << lumetra::ui::ValueTickText(v, t);
        }
        QCOMPARE(texts, c.texts);
    }
    // An empty or broken range gives no ticks rather than a loop without end.
    QVERIFY(lumetra::ui::ValueTicksFor(3, 3, 5).values.empty());
    QVERIFY(lumetra::ui::ValueTicksFor(5, 3, 5).values.empty());
    QVERIFY(lumetra::ui::ValueTicksFor(0, std::nan(""), 5).values.empty());
    QVERIFY(lumetra::ui::ValueTicksFor(0, INFINITY, 5).values.empty());
}

void TrendChartTest::timeAndValueMapToTheEdges() {
    TrendStore store(64);
    for (int i = 0; i <= 60; ++i) store.Append({kDayStart + i * kS, static_cast<double>(i % 7) * 10 - 20, 1480, 1, 8});
    struct Case {
        int w, h;
        std::int64_t from, to;
    };
    const Case cases[] = {
        {500, 240, kDayStart, kDayStart + 60 * kS},           // the samples fill the view
        {333, 181, kDayStart - 30 * kS, kDayStart + 90 * kS},  // odd sizes, empty on both sides
        {1280, 300, kDayStart + 10 * kS, kDayStart + 20 * kS}, // more pixels than samples
        {220, 150, kDayStart - 24 * 3600 * kS, kDayStart + 3600 * kS},  // a day on a narrow plot
    };
    for (const Case& c : cases) {
        Plot p(store, c.from, c.to, c.w, c.h);
        const TrendChart& chart = p.chart;
        const QRectF area = chart.PlotArea();
        QCOMPARE(static_cast<std::size_t>(area.width()), chart.Columns().size());
        QCOMPARE(chart.XOfTime(c.from), area.left());
        QCOMPARE(chart.XOfTime(c.to), area.right());
        QCOMPARE(chart.TimeAtX(area.left()), c.from);
        QCOMPARE(chart.TimeAtX(area.right()), c.to);
        const std::int64_t mid = c.from + (c.to - c.from) / 3;
        QVERIFY(std::llabs(chart.TimeAtX(chart.XOfTime(mid)) - mid) <= 1);
        // The first and last instants of the view are in the first and last column; outside, none.
        QCOMPARE(chart.ColumnOfTime(c.from), 0);
        QCOMPARE(chart.ColumnOfTime(c.to), p.Width() - 1);
        QCOMPARE(chart.ColumnOfTime(c.from - 1), -1);
        QCOMPARE(chart.ColumnOfTime(c.to + 1), -1);
        // The time at the centre of a pixel is in that pixel's column.
        for (int col : {0, p.Width() / 2, p.Width() - 1})
            QCOMPARE(chart.ColumnOfTime(chart.TimeAtX(area.left() + col + 0.5)), col);
        // High() on the top row, Low() on the bottom row, and back.
        QCOMPARE(chart.YOfValue(chart.High()), area.top());
        QCOMPARE(chart.YOfValue(chart.Low()), area.top() + area.height() - 1);
        QCOMPARE(chart.ValueAtY(area.top()), chart.High());
        QVERIFY(std::fabs(chart.ValueAtY(chart.YOfValue(7.5)) - 7.5) < 1e-9);
        // Autoscale keeps every value shown inside, with a margin.
        double low = 1e300, high = -1e300;
        for (const auto& col : chart.Columns())
            if (col.count > 0) {
                low = std::min(low, col.min);
                high = std::max(high, col.max);
            }
        QVERIFY(chart.Low() < low && chart.High() > high);
        for (double v : chart.ValueAxisTicks().values) QVERIFY(v >= chart.Low() && v <= chart.High());
        for (std::int64_t t : chart.TimeAxisTicks()) QVERIFY(t >= c.from && t <= c.to);
    }
}

void TrendChartTest::cursorReadsTheColumnOrTheNearestSample() {
    // One sample a second for a minute, then none for a minute (a lost line), then a minute more.
    TrendStore store(256);
    for (int i = 0; i < 60; ++i) store.Append({kDayStart + i * kS, 100.0 + i, 1480, 1, 8});
    for (int i = 120; i < 180; ++i) store.Append({kDayStart + i * kS, -50.0 - i, 1480, 1, 8});
    struct Case {
        const char* name;
        std::int64_t from, to;  // the view; `to` 0: columns of two minutes from `from`
        std::int64_t cursor;
        CursorValue want;
        QString text;
    };
    const std::int64_t t0 = kDayStart;
    const Case cases[] = {
        {"zoomed in: the sample in the column", t0, t0 + 20 * kS, t0 + 5 * kS + 10'000'000,
         {true, 105, 105, 1, t0 + 5 * kS}, "00:00:05  105.0 ns"},
        {"zoomed in: between samples, the nearer one", t0, t0 + 20 * kS, t0 + 5 * kS + 700'000'000,
         {true, 106, 106, 1, t0 + 6 * kS}, "00:00:06  106.0 ns"},
        {"zoomed in: nearer the earlier one", t0, t0 + 20 * kS, t0 + 5 * kS + 300'000'000,
         {true, 105, 105, 1, t0 + 5 * kS}, "00:00:05  105.0 ns"},
        {"zoomed out: the column's range", t0, 0, t0 + 30 * kS,
         {true, 100, 159, 60, t0 + 30 * kS}, "00:00:30  100.0 \u2026 159.0 ns"},
        {"in the gap: the time only", t0, t0 + 200 * kS, t0 + 90 * kS, {false, 0, 0, 0, t0 + 90 * kS}, "00:01:30"},
        {"before the first sample", t0 - 30 * kS, t0 + 30 * kS, t0 - 20 * kS, {false, 0, 0, 0, t0 - 20 * kS},
         "23:59:40"},
        {"after the last sample", t0 + 170 * kS, t0 + 190 * kS, t0 + 185 * kS, {false, 0, 0, 0, t0 + 185 * kS},
         "00:03:05"},
        {"outside the view", t0, t0 + 20 * kS, t0 + 30 * kS, {false, 0, 0, 0, t0 + 30 * kS}, ""},
    };
    for (const Case& c : cases) {
        Plot p(store, c.from, c.to == 0 ? c.from + kS : c.to);
        if (c.to == 0)  // the first minute's 60 samples in the first column
            p.chart.Show(store, lumetra::trend::Field::Offset, c.from, c.from + p.Width() * 120 * kS - 1, true);
        const CursorValue got = p.chart.ValueAt(c.cursor);
        QVERIFY2(got == c.want, c.name);
        p.chart.SetCursorTime(c.cursor);
        QCOMPARE(p.chart.CursorText(), c.text);
    }
    Plot none(store, t0, t0 + 20 * kS);
    none.chart.SetCursorTime(-1);
    QVERIFY(none.chart.CursorText().isEmpty());
}

void TrendChartTest::eachColumnGetsItsStrokeAndGapsStayOpen() {
    // A day at one sample a second: flat at 0 with one spike to 1000, and an hour without
    // samples in the afternoon.
    TrendStore store;
    const std::int64_t spikeAt = kDayStart + 6 * 3600 * kS;
    const std::int64_t gapFrom = kDayStart + 15 * 3600 * kS, gapTo = kDayStart + 16 * 3600 * kS;
    for (std::int64_t s = 0; s < 86'400; ++s) {
        const std::int64_t t = kDayStart + s * kS;
        if (t > gapFrom && t < gapTo) continue;
        store.Append({t, t == spikeAt ? 1000.0 : (s % 2 == 0 ? 0.0 : 1.0), 1480, 1, 8});
    }
    Plot p(store, kDayStart, kDayStart + 86'399 * kS, 900, 300);
    const TrendChart& chart = p.chart;
    const QImage image = p.chart.grab().toImage();
    QCOMPARE(image.width(), 900);  // pixels are widget pixels here
    const int left = p.Left();
    const int spike = chart.ColumnOfTime(spikeAt);
    QVERIFY(spike > 0 && spike + 1 < p.Width());
    // The spike's column is one stroke from 1000 down to 0; its neighbours stay near 0.
    const std::vector<int> rows = LineRows(image, left + spike);
    const int top = static_cast<int>(std::lround(chart.YOfValue(1000)));
    const int bottom = static_cast<int>(std::lround(chart.YOfValue(0)));
    QVERIFY(bottom - top > 100);
    for (int y = top; y <= bottom; ++y) QVERIFY2(IsLine(image, left + spike, y), qPrintable(QString::number(y)));
    QVERIFY(rows.front() >= top - 1 && rows.back() <= bottom + 1);
    const int nearZero = static_cast<int>(std::lround(chart.YOfValue(2)));
    for (int neighbour : {spike - 2, spike + 2}) {
        const std::vector<int> n = LineRows(image, left + neighbour);
        QVERIFY(!n.empty());
        QVERIFY(n.front() >= nearZero - 1);
    }
    // Every column with samples has a stroke; the hour without any is left blank, not joined across.
    int blank = 0, drawn = 0;
    for (int c = 0; c < p.Width(); ++c) {
        const bool samples = chart.Columns()[static_cast<std::size_t>(c)].count > 0;
        const bool stroke = !LineRows(image, left + c).empty();
        QVERIFY2(samples == stroke, qPrintable(QStringLiteral("column %1").arg(c)));
        blank += samples ? 0 : 1;
        drawn += stroke ? 1 : 0;
        if (!samples) QVERIFY(chart.TimeAtX(left + c + 1) > gapFrom && chart.TimeAtX(left + c) < gapTo);
    }
    QVERIFY(blank > 5);
    QCOMPARE(chart.ColumnsShown(), drawn);
}

void TrendChartTest::wheelAndDragAskForZoomAndPan() {
    TrendStore store(16);
    store.Append({kDayStart, 1, 1480, 1, 8});
    Plot p(store, kDayStart, kDayStart + 500 * kS, 600, 240);
    QSignalSpy zoom(&p.chart, &TrendChart::zoomRequested);
    QSignalSpy pan(&p.chart, &TrendChart::panRequested);
    QSignalSpy cursor(&p.chart, &TrendChart::cursorMoved);
    const QRectF area = p.chart.PlotArea();
    const QPointF at(area.left() + 100, area.center().y());

    struct Wheel {
        int delta;
        double factor;  // < 1 narrows
    };
    for (const Wheel& w : {Wheel{120, 0.8}, Wheel{-120, 1.25}, Wheel{240, 0.64}, Wheel{60, std::sqrt(0.8)}}) {
        QWheelEvent event(at, p.chart.mapToGlobal(at), QPoint(), QPoint(0, w.delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&p.chart, &event);
        QCOMPARE(zoom.size(), 1);
        QVERIFY(std::fabs(zoom.at(0).at(0).toDouble() - w.factor) < 1e-12);
        // Around the time under the pointer: the centre of its pixel.
        const std::int64_t around = zoom.at(0).at(1).toLongLong();
        QCOMPARE(p.chart.ColumnOfTime(around), 100);
        zoom.clear();
    }
    QWheelEvent sideways(at, p.chart.mapToGlobal(at), QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&p.chart, &sideways);
    QCOMPARE(zoom.size(), 0);

    // A drag by a fifth of the plot to the right shows a fifth of the span earlier.
    auto mouse = [&](QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QMouseEvent event(type, pos, p.chart.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&p.chart, &event);
    };
    const double fifth = area.width() / 5;
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPointF(fifth, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at + QPointF(fifth, 0), Qt::NoButton);
    QCOMPARE(pan.size(), 1);
    QVERIFY(std::llabs(pan.at(0).at(0).toLongLong() + 100 * kS) <= 1);
    // Moving without the button only moves the cursor; leaving the plot clears it.
    mouse(QEvent::MouseMove, at + QPointF(-fifth, 0), Qt::NoButton);
    QCOMPARE(pan.size(), 1);
    QVERIFY(cursor.size() >= 2);
    QCOMPARE(p.chart.ColumnOfTime(cursor.last().at(0).toLongLong()),
             static_cast<int>(std::floor(at.x() - fifth - area.left())));
    mouse(QEvent::MouseMove, QPointF(area.left() - 5, at.y()), Qt::NoButton);
    QCOMPARE(cursor.last().at(0).toLongLong(), std::int64_t{-1});
    // A press outside the plot starts no drag.
    mouse(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton);
    mouse(QEvent::MouseMove, at, Qt::LeftButton);
    QCOMPARE(pan.size(), 1);
}

void TrendChartTest::movedViewStaysOnTheRecording() {
    const std::int64_t oldest = kDayStart, live = kDayStart + 3600 * kS;
    struct Case {
        const char* name;
        std::int64_t from, span;
        std::optional<std::int64_t> oldest;
        std::int64_t want;
    };
    const Case cases[] = {
        {"inside: where asked", oldest + 600 * kS, 300 * kS, oldest, oldest + 600 * kS},
        {"into the future: the live view", live, 300 * kS, oldest, live - 300 * kS},
        {"at the live view: kept", live - 300 * kS, 300 * kS, oldest, live - 300 * kS},
        {"half before the recording: kept", oldest - 150 * kS, 300 * kS, oldest, oldest - 150 * kS},
        {"further back: stops there", oldest - 7200 * kS, 300 * kS, oldest, oldest - 150 * kS},
        {"a span longer than twice the recording: the live view", oldest - 7200 * kS, 3 * 3600 * kS, oldest,
         live - 3 * 3600 * kS},
        {"nothing recorded: the live view", oldest, 300 * kS, std::nullopt, live - 300 * kS},
    };
    for (const Case& c : cases) QVERIFY2(TrendsWindow::LimitViewStart(c.from, c.span, c.oldest, live) == c.want, c.name);
}

QTEST_MAIN(TrendChartTest)
#include "trend_chart_test.moc"
