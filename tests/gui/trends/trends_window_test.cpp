// SPDX-License-Identifier: MIT
// The Trends window offscreen against horix-sim, on virtual time: samples appear once a tick,
// a paused view holds, the export writes what is shown, events are marked, the statistics
// follow the span, and in board mode the board's state makes the strip.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "board_module_connection.h"
#include "main_window.h"
#include "serial_module_connection.h"
#include "sim_process.h"
#include "state_strip.h"
#include "trend_chart.h"
#include "trend_csv.h"
#include "trends_window.h"
#include "viewer_harness.h"

using lumetra::ui::MainWindow;
using lumetra::ui::TrendEventKind;
using lumetra::ui::TrendsWindow;

namespace {

constexpr std::int64_t kNs = 1'000'000'000;

struct Harness {
    explicit Harness(bool serial = true) {
        ok = sim.Start({"--serial", "--no-pacing"});
        if (!ok) return;
        // A fresh second of the seeded series at every read, whatever the real time.
        ok = sim.CtlLine("noise offset-white=40 offset-walk=3 delay-white=6 seed=11 rate=1000").rfind("OK", 0) == 0;
        if (!ok) return;
        const std::string port = sim.SerialPath();
        ok = serial ? seams.Connect([port] { return lumetra::SerialModuleConnection::Open(port); })
                    : seams.ConnectBoard();
        if (!ok) return;
        window = std::make_unique<TrendsWindow>(*seams.worker, seams.Seams());
        window->show();
        Settle();
    }
    ~Harness() {
        window.reset();
        seams.worker.reset();
        sim.Stop();
    }
    void Settle() {
        viewer_test::Settle();
        QVERIFY(window->Background().Settle());
    }
    // One second of virtual time and the tick it brings.
    void Tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            seams.clock.Advance(std::chrono::seconds(1));
            QVERIFY(static_cast<lumetra::ui::ManualTimerHost&>(window->Timers()).Fire(TrendsWindow::kSampleTimer));
            Settle();
        }
    }
    const lumetra::trend::TrendStore& Store() { return window->Sampler().Store(); }
    // What the offset plot draws, column by column: its first and last sample, its lowest and
    // highest value (time in ms, value in ns).
    QList<QPointF> OffsetPoints() {
        QList<QPointF> points;
        for (const lumetra::trend::Column& c : window->OffsetChart()->Columns()) {
            if (c.count == 0) continue;
            const double mid = static_cast<double>(c.firstTimeNs + c.lastTimeNs) / 2e6;
            points << QPointF(static_cast<double>(c.firstTimeNs) / 1e6, c.first) << QPointF(mid, c.min)
                   << QPointF(mid, c.max) << QPointF(static_cast<double>(c.lastTimeNs) / 1e6, c.last);
        }
        return points;
    }
    // Samples in the offset plot's columns.
    std::size_t OffsetSamplesDrawn() {
        std::size_t n = 0;
        for (const lumetra::trend::Column& c : window->OffsetChart()->Columns()) n += c.count;
        return n;
    }

    lumetra::test::SimProcess sim;
    viewer_test::ScriptedSeams seams;
    std::unique_ptr<TrendsWindow> window;
    bool ok = false;
};

bool HasEvent(TrendsWindow& w, TrendEventKind kind, const QString& text) {
    for (const auto& e : w.Sampler().Events())
        if (e.kind == kind && QString::fromStdString(e.text).contains(text)) return true;
    return false;
}

}  // namespace

class TrendsWindowTest : public QObject {
    Q_OBJECT
private slots:
    void pointsAppearOncePerTick();
    void pausedViewHolds();
    void exportWritesWhatIsShown();
    void zoomPanAndCursor();
    void fitsItsScreenAndKeepsThePlotWidths();
    void eventsAreMarked();
    void boardModeShowsTheBoardState();
    void openedFromTheMainWindowMenu();
};

void TrendsWindowTest::pointsAppearOncePerTick() {
    Harness h;
    QVERIFY(h.ok);
    QVERIFY(h.window->Sampler().HasOffsetAndDelay());
    QCOMPARE(h.Store().Size(), std::size_t{1});  // the first sample on showing
    h.Tick(20);
    QCOMPARE(h.Store().Size(), std::size_t{21});
    QCOMPARE(h.window->Sampler().Skipped(), 0);
    // Virtual time stamps the samples: exactly a second apart.
    for (std::size_t i = 1; i < h.Store().Size(); ++i) QCOMPARE(h.Store().TimeAt(i) - h.Store().TimeAt(i - 1), kNs);
    // The values are the module's: its delay around its base of 1480 ns, steps 1, Slave.
    double low = 1e300, high = -1e300;
    bool varies = false;
    for (std::size_t i = 0; i < h.Store().Size(); ++i) {
        QVERIFY(std::fabs(h.Store().DelayAt(i) - 1480) < 100);
        QCOMPARE(h.Store().StepsRemovedAt(i), std::uint16_t{1});
        QCOMPARE(h.Store().PortStateAt(i), std::uint8_t{8});
        low = std::min(low, h.Store().OffsetAt(i));
        high = std::max(high, h.Store().OffsetAt(i));
        varies = varies || h.Store().OffsetAt(i) != h.Store().OffsetAt(0);
    }
    QVERIFY2(varies, "the seeded noise moves the offset");
    // Drawn: every sample is in a column of the line, the values within the value axis.
    QCOMPARE(h.OffsetSamplesDrawn(), std::size_t{21});
    const QList<QPointF> points = h.OffsetPoints();
    QVERIFY(!points.isEmpty());
    QVERIFY(points.size() <= 4 * 21);
    for (const QPointF& p : points) {
        QVERIFY(p.y() >= low && p.y() <= high);
        QVERIFY(p.y() >= h.window->OffsetChart()->Low() && p.y() <= h.window->OffsetChart()->High());
    }
    QCOMPARE(h.window->PortStrip()->TextAt(h.Store().TimeAt(20)), QStringLiteral("Slave"));
    QCOMPARE(h.window->StepsStrip()->TextAt(h.Store().TimeAt(20)), QStringLiteral("1"));

    // The statistics of the span shown, from the background thread: the whole trend here.
    QVERIFY(h.window->Statistics().has_value());
    h.window->SetPaused(true);  // computes them for the span as it now stands
    h.Settle();
    const auto& s = *h.window->Statistics();
    QCOMPARE(s.count, std::size_t{21});
    QCOMPARE(s.offset.min, low);
    QCOMPARE(s.offset.max, high);
    QCOMPARE(h.window->StatisticsTable()->item(0, 0)->text(), QString::number(low, 'f', 1));
    QVERIFY(!s.stability.empty());
    QVERIFY(h.window->StatisticsNote()->text().contains(QStringLiteral("21 samples")));
}

void TrendsWindowTest::pausedViewHolds() {
    Harness h;
    QVERIFY(h.ok);
    h.Tick(5);
    QTest::mouseClick(h.window->PauseButton(), Qt::LeftButton);
    QVERIFY(!h.window->Following());
    const std::int64_t from = h.window->ViewFromNs(), to = h.window->ViewToNs();
    const QList<QPointF> shown = h.OffsetPoints();
    const auto stats = h.window->Statistics();
    const QImage picture = h.window->OffsetChart()->grab().toImage();
    h.Tick(5);
    // Sampling goes on; the view and the line do not move.
    QCOMPARE(h.Store().Size(), std::size_t{11});
    QCOMPARE(h.window->ViewFromNs(), from);
    QCOMPARE(h.window->ViewToNs(), to);
    QCOMPARE(h.OffsetPoints(), shown);
    QCOMPARE(h.window->Statistics()->count, stats->count);
    QVERIFY2(h.window->OffsetChart()->grab().toImage() == picture, "the paused plot is painted as it was");

    QTest::mouseClick(h.window->PauseButton(), Qt::LeftButton);
    QVERIFY(h.window->Following());
    QCOMPARE(h.window->ViewToNs(), h.Store().TimeAt(10));
    const QList<QPointF> live = h.OffsetPoints();
    QVERIFY(live.size() > shown.size());
    QCOMPARE(live.back().x(), static_cast<double>(h.Store().TimeAt(10)) / 1e6);
}

void TrendsWindowTest::exportWritesWhatIsShown() {
    Harness h;
    QVERIFY(h.ok);
    h.Tick(30);
    // Shows the last 10 s only: 11 samples.
    h.window->SetPaused(true);
    h.window->Zoom(10.0 / 300.0, h.window->ViewToNs());
    QCOMPARE(h.window->ViewToNs(), h.Store().TimeAt(30));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("shown.csv"));
    h.seams.fileAnswers.push_back(path);
    QTest::mouseClick(h.window->ExportButton(), Qt::LeftButton);
    h.Settle();
    QCOMPARE(h.seams.fileDialogs.size(), std::size_t{1});
    QVERIFY(h.seams.fileDialogs[0].save);
    QVERIFY(h.seams.fileDialogs[0].overwritePrompt);
    QVERIFY(h.seams.fileDialogs[0].proposed.endsWith(QStringLiteral(".csv")));

    const auto read = lumetra::trend::ReadCsvFile(path.toStdString());
    QVERIFY2(read.ok, read.ErrorText().c_str());
    QCOMPARE(read.samples.size(), std::size_t{11});
    for (std::size_t i = 0; i < 11; ++i) {
        const auto want = h.Store().At(20 + i);
        const auto got = read.samples.at(i);
        QCOMPARE(got.timeNs, want.timeNs);
        QCOMPARE(got.offsetNs, want.offsetNs);
        QCOMPARE(got.meanPathDelayNs, want.meanPathDelayNs);
        QCOMPARE(got.stepsRemoved, want.stepsRemoved);
        QCOMPARE(got.portState, want.portState);
    }
    QVERIFY(h.window->Status()->text().contains(QStringLiteral("Exported 11 samples")));
    QVERIFY(h.seams.notices.notices.empty());

    // A file that cannot be written is told; a cancelled dialog writes nothing.
    h.seams.fileAnswers.push_back(dir.filePath(QStringLiteral("no-such-dir/shown.csv")));
    h.window->ExportCsv();
    h.Settle();
    QCOMPARE(h.seams.notices.notices.size(), std::size_t{1});
    QCOMPARE(h.seams.notices.notices[0].icon, lumetra::NoticeIcon::Error);
    QVERIFY(h.seams.notices.notices[0].text.find("no-such-dir") != std::string::npos);
    h.seams.fileAnswers.push_back(std::nullopt);
    h.window->ExportCsv();
    h.Settle();
    QCOMPARE(h.seams.fileDialogs.size(), std::size_t{3});
    QCOMPARE(h.seams.notices.notices.size(), std::size_t{1});
}

void TrendsWindowTest::zoomPanAndCursor() {
    Harness h;
    QVERIFY(h.ok);
    h.Tick(40);
    QVERIFY(h.window->Following());
    // Zoom buttons keep a live view live; the wheel's zoom around a time leaves it.
    h.window->ZoomSpan(0.5);
    QVERIFY(h.window->Following());
    QCOMPARE(h.window->ViewToNs() - h.window->ViewFromNs(), 150 * kNs);
    const std::int64_t around = h.Store().TimeAt(20);
    h.window->Zoom(0.2, around);
    QVERIFY(!h.window->Following());
    QCOMPARE(h.window->ViewToNs() - h.window->ViewFromNs(), 30 * kNs);
    QVERIFY(h.window->ViewFromNs() <= around && around <= h.window->ViewToNs());
    const std::int64_t from = h.window->ViewFromNs();
    h.window->Pan(-5 * kNs);
    QCOMPARE(h.window->ViewFromNs(), from - 5 * kNs);
    // Only the samples in the view are drawn.
    for (const QPointF& p : h.OffsetPoints()) {
        QVERIFY(p.x() >= static_cast<double>(h.window->ViewFromNs()) / 1e6);
        QVERIFY(p.x() <= static_cast<double>(h.window->ViewToNs()) / 1e6);
    }
    // The cursor over a sample shows its time and values.
    const auto s = h.Store().At(18);
    h.window->SetCursorTime(s.timeNs + 100'000'000);
    const QString readout = h.window->CursorReadout()->text();
    QVERIFY2(readout.contains(QStringLiteral("offset %1 ns").arg(QString::number(s.offsetNs, 'f', 1))), qPrintable(readout));
    QVERIFY2(readout.contains(QStringLiteral("delay %1 ns").arg(QString::number(s.meanPathDelayNs, 'f', 0))),
             qPrintable(readout));
    QVERIFY(readout.contains(QStringLiteral("port state Slave")));
    h.window->SetCursorTime(-1);
    QVERIFY(h.window->CursorReadout()->text().isEmpty());
    // A view moved far away stops with half of it on the recording, or at the live end.
    h.window->Pan(-3600 * kNs);
    QCOMPARE(h.window->ViewFromNs(), h.Store().TimeAt(0) - 15 * kNs);
    h.window->Pan(3600 * kNs);
    QCOMPARE(h.window->ViewToNs(), h.window->Sampler().NowNs());
    QVERIFY(!h.window->Following());
    h.window->Pan(-25 * kNs);
    // Autoscale off keeps the value axis where it was.
    h.window->SetAutoscale(false);
    const double low = h.window->OffsetChart()->Low(), high = h.window->OffsetChart()->High();
    h.window->Pan(-10 * kNs);
    QCOMPARE(h.window->OffsetChart()->Low(), low);
    QCOMPARE(h.window->OffsetChart()->High(), high);
}

void TrendsWindowTest::fitsItsScreenAndKeepsThePlotWidths() {
    Harness h;
    QVERIFY(h.ok);
    h.Tick(20);
    // The first size comes from the screen's room (the offscreen screen is smaller than the
    // window's own size); what does not fit scrolls inside the window. Where the frame goes is
    // the window manager's part (window-manager test: wm_fit_test.sh).
    const QRect room = h.window->screen()->availableGeometry();
    QVERIFY2(h.window->width() <= room.width() && h.window->height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2").arg(h.window->width()).arg(h.window->height())));
    QVERIFY(h.window->findChild<QScrollArea*>(QStringLiteral("trendsScroll")) != nullptr);
    // A long cursor readout is cut, never narrows the plots.
    const auto settleLayout = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); };
    settleLayout();
    const int width = h.window->OffsetChart()->width();
    h.window->SetCursorTime(h.Store().TimeAt(10));
    QVERIFY(!h.window->CursorReadout()->text().isEmpty());
    settleLayout();
    QCOMPARE(h.window->OffsetChart()->width(), width);
    h.window->SetCursorTime(-1);
    settleLayout();
    QCOMPARE(h.window->OffsetChart()->width(), width);
}

void TrendsWindowTest::eventsAreMarked() {
    Harness h;
    QVERIFY(h.ok);
    h.Tick(3);
    QVERIFY(h.window->Sampler().Events().empty());
    QVERIFY(h.sim.CtlLine("gm-change offset-step=5000").rfind("OK", 0) == 0);
    h.Tick();
    QVERIFY(HasEvent(*h.window, TrendEventKind::Grandmaster, QStringLiteral("Grandmaster ")));
    // The step shows in the offset from that sample on.
    QVERIFY(h.Store().OffsetAt(4) - h.Store().OffsetAt(3) > 3000);
    QVERIFY(h.sim.CtlLine("portstate LISTENING").rfind("OK", 0) == 0);
    h.Tick();
    QVERIFY(HasEvent(*h.window, TrendEventKind::PortState, QStringLiteral("Slave \u2192 Listening")));
    QCOMPARE(h.window->PortStrip()->TextAt(h.Store().TimeAt(5)), QStringLiteral("Listening"));
    QCOMPARE(h.window->PortStrip()->TextAt(h.Store().TimeAt(3)), QStringLiteral("Slave"));
    // The cursor on an event names it.
    h.window->SetCursorTime(h.window->Sampler().Events().front().timeNs);
    QVERIFY(h.window->CursorReadout()->text().contains(QStringLiteral("Grandmaster")));
}

void TrendsWindowTest::boardModeShowsTheBoardState() {
    Harness h(false);
    QVERIFY(h.ok);
    QVERIFY(!h.window->Sampler().HasOffsetAndDelay());
    QVERIFY(h.window->Sampler().HasBoardState());
    QVERIFY(!h.window->ExportButton()->isEnabled());
    QVERIFY(!h.window->OffsetChart()->isVisible());
    QVERIFY(h.window->BoardStrip()->isVisible());
    h.Tick(2);
    QCOMPARE(h.Store().Size(), std::size_t{0});
    const std::int64_t before = h.window->Sampler().LastTickNs();
    QCOMPARE(h.window->BoardStrip()->TextAt(before), QStringLiteral("Synchronised"));
    QCOMPARE(h.window->PortStrip()->TextAt(before), QStringLiteral("Slave"));
    QVERIFY(h.sim.CtlLine("holdover on").rfind("OK", 0) == 0);
    QVERIFY(h.sim.CtlLine("ref PTP PTP").rfind("OK", 0) == 0);
    h.Tick();
    const std::int64_t after = h.window->Sampler().LastTickNs();
    QCOMPARE(h.window->BoardStrip()->TextAt(after), QStringLiteral("Holdover"));
    QCOMPARE(h.window->BoardStrip()->TextAt(before), QStringLiteral("Synchronised"));
    QVERIFY(HasEvent(*h.window, TrendEventKind::BoardState, QStringLiteral("Board Holdover")));
    QVERIFY(HasEvent(*h.window, TrendEventKind::Reference, QStringLiteral("References PTP/PTP")));
}

void TrendsWindowTest::openedFromTheMainWindowMenu() {
    lumetra::test::SimProcess sim;
    QVERIFY(sim.Start({"--serial", "--no-pacing"}));
    viewer_test::ScriptedSeams seams;
    const std::string port = sim.SerialPath();
    QVERIFY(seams.Connect([port] { return lumetra::SerialModuleConnection::Open(port); }));
    MainWindow window(std::move(seams.worker), seams.Seams());
    window.show();
    viewer_test::Settle();
    QAction* trends = nullptr;
    for (QAction* a : window.WindowMenu()->actions())
        if (a->text() == QStringLiteral("&Trends...")) trends = a;
    QVERIFY(trends);
    QVERIFY(window.Trends() == nullptr);
    trends->trigger();
    TrendsWindow* w = window.Trends();
    QVERIFY(w != nullptr);
    QVERIFY(w->isVisible());
    viewer_test::Settle();
    QCOMPARE(w->Sampler().Store().Size(), std::size_t{1});
    // A second opening shows the same window.
    trends->trigger();
    QCOMPARE(window.Trends(), w);
    // The main window's end stops the sampling and hides the trends with it.
    window.Shutdown();
    QVERIFY(!w->isVisible());
    QVERIFY(!w->Timers().IsActive(TrendsWindow::kSampleTimer));
    sim.Stop();
}

QTEST_MAIN(TrendsWindowTest)
#include "trends_window_test.moc"
